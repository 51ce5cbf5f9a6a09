// FocusAdjustmentTable: the focus adjustment tab's table "mainTable", a widget.
#pragma once

#include <QTableWidget>

namespace varnix {

class FocusCellWidget;

// The table of zoom positions by distances whose cells are FocusCellWidgets.
// Qt's own table reports its cells from its model, where these cells have no
// name and all count as usable, and it does not count the widgets inside the
// cells as its children. A screen reader reads this table through its cell
// widgets instead: each cell named by its row and column with its value, a cell
// the lens does not use neither enabled nor focusable, and the cell's number
// and slider inside it.
class FocusAdjustmentTable : public QTableWidget {
    Q_OBJECT

public:
    explicit FocusAdjustmentTable(QWidget* parent = nullptr);

    FocusCellWidget* cellAt(int row, int column) const;
};

}  // namespace varnix
