// FocusCellWidget: one cell of the focus adjustment table, a widget.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "screens/focus_cell_slider.h"

namespace varnix {

// A cell of the table: its number and slider over the row's background, or over
// the selection colour while the cell is highlighted. It knows its place in the
// table, its name (the row's zoom and the column's distance) and whether the
// lens uses it, which is what a screen reader reads of it.
class FocusCellWidget : public QWidget {
    Q_OBJECT

public:
    FocusCellWidget(int column, int row, QWidget* parent = nullptr);

    int column() const { return column_; }
    int row() const { return row_; }

    void setHighlighted(bool highlighted);

    // The slider whose value the cell reports; the lens uses the cell while its slider is enabled.
    void setSlider(FocusCellSlider* slider) { slider_ = slider; }
    void setCellName(const QString& name);
    bool isInUse() const;
    // The cell as a screen reader names it: in use its name and value
    // ("24mm, Close, 5", read from the slider, so never behind it), else its name.
    QString spokenName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int column_;
    int row_;
    bool highlighted_ = false;
    QString name_;
    QPointer<FocusCellSlider> slider_;
};

}  // namespace varnix
