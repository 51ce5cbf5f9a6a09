#pragma once

#include <QList>
#include <QMetaObject>
#include <QWidget>
#include <array>
#include <memory>

#include "screens/focus_adjustment_controller.h"

class QLineEdit;
class QSlider;
class QTableWidget;

namespace Ui {
class FocusAdjustmentTab;
}

namespace varnix {

class TabAppearance;
class FocusIndicatorView;
class FocusCellWidget;

// The focus adjustment tab: the focus indicator with the lens's picture, the
// lens's offset range, and the table "mainTable" of 8 zoom positions (row
// headers: the zoom labels) by 3 distances, each cell a number and a slider.
// Showing the tab makes it fill from the settings and hear the pulses; hiding
// it stops that. From the keyboard, Tab and Backtab go through the enabled
// cells' sliders in reading order and on out of the table (the table's own Tab
// navigation is off), and Return, F2, a digit or a sign on a slider opens its
// cell's number. A screen reader hears each cell's slider and number by the
// cell's zoom and distance labels ("24mm, Close") with its value in whole
// offsets; read through the table, each cell in use says the same with its
// value ("24mm, Close, 5"), and the cells the lens does not use are neither
// enabled nor focusable. A page of the lens screen's stack:
//     stack->addWidget(new FocusAdjustmentTab);   // or from a factory
class FocusAdjustmentTab : public QWidget {
    Q_OBJECT

public:
    // Sliders move in tenths so that a drag can land between whole numbers;
    // the controller snaps it back.
    static constexpr int sliderScale = 10;

    // By default with the shared instances.
    explicit FocusAdjustmentTab(
        std::unique_ptr<FocusAdjustmentViewController> controller = FocusAdjustmentViewController::make(),
        QWidget* parent = nullptr);
    ~FocusAdjustmentTab() override;

    FocusAdjustmentViewController& controller() const { return *controller_; }

    QTableWidget* mainTable() const;
    FocusIndicatorView* focusIndicator() const;
    QWidget* cell(int column, int row) const;
    QLineEdit* field(int column, int row) const;
    QSlider* slider(int column, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FocusAdjustmentTabControls;
    struct CellControls {
        FocusCellWidget* cell = nullptr;
        QLineEdit* field = nullptr;
        QSlider* slider = nullptr;
    };
    void buildCells();
    void attachActions();
    void detachActions();
    void endEditing(int column, int row);
    void setFieldEditing(int column, int row, bool editing);
    void setCellHighlighted(int column, int row, bool highlighted);
    void nameCells(int row);
    const CellControls* controlsOf(int column, int row) const;
    bool findCell(const QObject* object, int& column, int& row) const;

    std::unique_ptr<Ui::FocusAdjustmentTab> ui_;
    std::unique_ptr<FocusAdjustmentViewController> controller_;
    std::unique_ptr<TabAppearance> appearance_;  // after the controller it forwards to
    std::array<std::array<CellControls, FocusAdjustmentViewController::rowCount>,
               FocusAdjustmentViewController::columnCount>
        cells_{};
    QList<QMetaObject::Connection> connections_;
    bool actionsAttached_ = false;
};

}  // namespace varnix
