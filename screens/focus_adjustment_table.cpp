/*
 * Gives screen readers a view of the table built from its cell widgets instead of its model. The
 * table's constructor installs a factory, and when Qt asks for the interface of a table or a cell,
 * that factory makes the matching adapter. The table adapter reaches its cells through cellAt, and
 * a cell adapter climbs back up to the table as its parent, so both directions of the tree agree.
 * The adapters add no state of their own: each answer is read from the widgets when it is asked
 * for.
 */
#include "screens/focus_adjustment_table.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "screens/focus_cell_widget.h"

namespace varnix {
namespace {

// Null passes through as null, so a place without a cell widget simply has no interface. Otherwise
// Qt returns the interface it has cached for the object or makes one through the factories.
QAccessibleInterface* interfaceOf(QObject* object) {
    return object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Climbs the whole parent chain, because the direct parent of a widget set into a table is the
// table's viewport. Null while the cell is in no table.
FocusAdjustmentTable* tableOf(const FocusCellWidget* cell) {
    for (QWidget* up = cell->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* table = qobject_cast<FocusAdjustmentTable*>(up)) return table;
    }
    return nullptr;
}

// The table: its children are its cells in reading order.
class FocusAdjustmentTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FocusAdjustmentTableAccessible(FocusAdjustmentTable* table) : QAccessibleWidget(table, QAccessible::Table) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the address of the table interface inside this object, which differs from
        // that of its first base; a bare this as void* would point at the wrong one.
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return table()->rowCount() * table()->columnCount(); }
    QAccessibleInterface* child(int index) const override {
        const int columns = table()->columnCount();
        if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
        // Reading order: with 3 columns, index 7 is row 2, column 1.
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = child != nullptr ? qobject_cast<const FocusCellWidget*>(child->object()) : nullptr;
        // A cell knows its own place, but the table must really hold it there, so a cell of
        // another table or a replaced one gives -1. This keeps the method the inverse of child():
        // row 2, column 1 of 3 columns gives 7 again.
        if (cell == nullptr || table()->cellAt(cell->row(), cell->column()) != cell) return -1;
        return cell->row() * table()->columnCount() + cell->column();
    }

    // ---- QAccessibleTableInterface
    QAccessibleInterface* cellAt(int row, int column) const override {
        return interfaceOf(table()->cellAt(row, column));
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override { return headerText(table()->horizontalHeaderItem(column)); }
    QString rowDescription(int row) const override { return headerText(table()->verticalHeaderItem(row)); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    // Nothing is ever selected: a press opens the cell's number.
    int selectedCellCount() const override { return 0; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    FocusAdjustmentTable* table() const { return static_cast<FocusAdjustmentTable*>(widget()); }
    // A header section has no item until one is set; it is then read as empty.
    static QString headerText(const QTableWidgetItem* item) { return item != nullptr ? item->text() : QString(); }
};

// A cell: inside the table (not its viewport), with the number and the slider as
// its children.
class FocusCellAccessible : public QAccessibleWidget, public QAccessibleTableCellInterface {
public:
    explicit FocusCellAccessible(FocusCellWidget* cell) : QAccessibleWidget(cell, QAccessible::Cell) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* parent() const override {
        // Must name the table, since the table lists this cell as its direct child. A cell outside
        // a table keeps Qt's usual parent.
        if (FocusAdjustmentTable* t = tableOf(cell())) return interfaceOf(t);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? cell()->spokenName() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The cell widget can stay enabled while its slider is disabled, so Qt's own state is not
        // enough. The two flags set here are the ones FocusCellSlider announces as changed on its
        // parent.
        s.disabled = s.disabled || !cell()->isInUse();
        s.focusable = !s.disabled;
        return s;
    }

    // ---- QAccessibleTableCellInterface
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return cell()->column(); }
    int rowIndex() const override { return cell()->row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    FocusCellWidget* cell() const { return static_cast<FocusCellWidget*>(widget()); }
};

// Qt tries an object's class name and then those of its base classes; null leaves the object to
// the other factories or to Qt's own interfaces.
QAccessibleInterface* focusTableAccessible(const QString& className, QObject* object) {
    // Owned by Qt's accessibility cache.
    if (className == QLatin1String(FocusAdjustmentTable::staticMetaObject.className())) {
        if (auto* table = qobject_cast<FocusAdjustmentTable*>(object)) return new FocusAdjustmentTableAccessible(table);
    } else if (className == QLatin1String(FocusCellWidget::staticMetaObject.className())) {
        if (auto* cell = qobject_cast<FocusCellWidget*>(object)) return new FocusCellAccessible(cell);
    }
    return nullptr;
}

}  // namespace

FocusAdjustmentTable::FocusAdjustmentTable(QWidget* parent) : QTableWidget(parent) {
    // Qt keeps one entry however often it is installed.
    QAccessible::installFactory(focusTableAccessible);
}

// Row comes first here, but column comes first in FocusCellWidget's constructor. Null when the
// place holds no widget or one of another class.
FocusCellWidget* FocusAdjustmentTable::cellAt(int row, int column) const {
    return qobject_cast<FocusCellWidget*>(cellWidget(row, column));
}

}  // namespace varnix
