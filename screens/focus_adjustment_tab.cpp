/*
 * Shows the focus offsets as a table whose cells hold a number field and a slider, and turns
 * mouse, key and focus events into calls on the controller. The controller answers through
 * FocusAdjustmentTabControls, which finds the widgets by column and row. Slider positions are
 * whole values times sliderScale, converted on the way in and out. eventFilter() sees the cells'
 * events before the widgets do and decides which are used up. The constructor builds the cells
 * before it hands over the view and calls viewDidLoad(); the destructor ends the controller before
 * the widgets.
 */
#include "screens/focus_adjustment_tab.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionHeader>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "screens/focus_cell_slider.h"
#include "screens/focus_cell_widget.h"
#include "screens/focus_views.h"
#include "screens/tab_appearance.h"
#include "screens/only_integer_formatter.h"
#include "shell/localization.h"
#include "ui_focus_adjustment_tab.h"

namespace varnix {
namespace {

// In pixels. The rows stretch with the table but stop shrinking here, so eight rows need 8 x 26 =
// 208 pixels before the table has to scroll.
constexpr int minimumRowHeight = 26;

// Refuses every keystroke that OnlyIntegerFormatter refuses; what it lets
// through is left to the check at the end of editing.
class OnlyIntegerValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Answers Acceptable, not Intermediate, even for a half-typed text such as a lone sign.
    // QLineEdit holds editingFinished back on Return while its text is not acceptable, and the
    // controller's range check would then not be reached.
    State validate(QString& input, int& /*position*/) const override {
        return OnlyIntegerFormatter::isPartialStringValid(input.toStdString()) ? Acceptable : Invalid;
    }
};

// From a whole value to a slider position. The product is taken in 64 bits and clamped, so a large
// limit of the lens ends at the edge of int instead of wrapping to the other sign.
int scaled(int value) {
    const auto tenths = static_cast<long long>(value) * FocusAdjustmentTab::sliderScale;
    return static_cast<int>(std::clamp<long long>(tenths, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

QString qText(const std::string& text) { return QString::fromStdString(text); }

// The rows' zoom labels ("24mm"), right-aligned with a margin and centred on
// the height of their digits: the style centres the font's whole line box,
// which leaves text without descenders low in the section, more so with a
// Japanese font's tall box.
class ZoomLabelHeaderWidget : public QHeaderView {
public:
    static constexpr int textMargin = 8;

    explicit ZoomLabelHeaderWidget(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    QSize sizeHint() const override {
        // The label is drawn by paintSection() with its own margins, which the base class's hint
        // does not know of. The widest label plus 8 pixels on either side is therefore the least
        // width.
        QSize size = QHeaderView::sizeHint();
        size.setWidth(std::max(size.width(), widestLabel() + 2 * textMargin));
        return size;
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        option->text.clear();  // the style draws the section, paintSection the label
    }

    // Draws in two steps: the style paints the section with its text emptied by
    // initStyleOptionForIndex(), then the label goes on top at a position worked out from the
    // font.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The style leaves the painter's clip behind empty.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const QString label = labelOf(logicalIndex);
        if (label.isEmpty() || !rect.isValid()) {
            return;
        }
        const QFontMetrics metrics(font());
        const QRect room = rect.adjusted(textMargin, 0, -textMargin, 0);
        const QString shown = metrics.elidedText(label, Qt::ElideRight, room.width());
        // The baseline is the lower edge of the digits. In a section 30 high with capitals 10 high
        // it lies (30 + 10) / 2 = 20 below the top, which leaves 10 above and 10 below the digits.
        const int baseline = rect.top() + (rect.height() + metrics.capHeight()) / 2;
        // QRect::right() is the last column inside the rectangle, hence the + 1. For a section
        // from 0 to 59, room ends at 51; a label 30 wide starts at 52 - 30 = 22 and leaves the
        // margin of 8 free.
        const int left = room.right() + 1 - metrics.horizontalAdvance(shown);
        painter->save();
        painter->setFont(font());
        painter->setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter->drawText(QPoint(left, baseline), shown);
        painter->restore();
    }

private:
    QString labelOf(int logicalIndex) const {
        // A header can be asked for its size before it has a model; it then has no label, and
        // widestLabel() answers 0.
        return model() != nullptr ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                  : QString();
    }
    int widestLabel() const {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (int index = 0; model() != nullptr && index < count(); ++index) {
            widest = std::max(widest, metrics.horizontalAdvance(labelOf(index)));
        }
        return widest;
    }
};

}  // namespace

// What the controller writes and reads, applied to the tab's controls while the
// tab exists; after it is gone writes are dropped and reads answer nothing.
class FocusAdjustmentTabControls : public FocusAdjustmentView {
public:
    explicit FocusAdjustmentTabControls(FocusAdjustmentTab* tab) : tab_(tab) {}

    void setFocusIndicatorImage(const QImage& image) override {
        if (FocusAdjustmentTab* t = tab_.data()) {
            t->focusIndicator()->setFocusIndicatorImage(image);
            t->focusIndicator()->update();
        }
    }
    void scrollToTop() override {
        if (FocusAdjustmentTab* t = tab_.data()) t->mainTable()->scrollToTop();
    }
    void setRangeLabels(const std::string& maximum, const std::string& minimum, const std::string& centre) override {
        if (FocusAdjustmentTab* t = tab_.data()) {
            t->ui_->txtFocusMaximum->setText(qText(maximum));
            t->ui_->txtFocusMinimum->setText(qText(minimum));
            t->ui_->txtFocusDefault->setText(qText(centre));
        }
    }
    void setZoomLabel(int row, const std::string& text) override {
        if (FocusAdjustmentTab* t = tab_.data()) {
            // A row without a header item is skipped. The cells' accessible names contain the zoom
            // label, so they are made anew after each change of it.
            if (QTableWidgetItem* item = t->mainTable()->verticalHeaderItem(row)) item->setText(qText(text));
            t->nameCells(row);
        }
    }
    void setField(int column, int row, const std::string& text, bool enabled) override {
        if (QLineEdit* f = field(column, row)) {
            f->setText(qText(text));
            f->setEnabled(enabled);
        }
    }
    void setFieldText(int column, int row, const std::string& text) override {
        if (QLineEdit* f = field(column, row)) f->setText(qText(text));
    }
    std::string fieldText(int column, int row) const override {
        const QLineEdit* f = field(column, row);
        return f != nullptr ? f->text().toStdString() : std::string();
    }
    bool isFieldEnabled(int column, int row) const override {
        const QLineEdit* f = field(column, row);
        return f != nullptr && f->isEnabled();
    }
    void setFieldEditing(int column, int row, bool editing) override {
        if (FocusAdjustmentTab* t = tab_.data()) t->setFieldEditing(column, row, editing);
    }
    void setSlider(int column, int row, int minimum, int maximum, int value, bool enabled) override {
        if (QSlider* s = slider(column, row)) {
            // The controller is writing here, not the user. Without the blocker setRange() or
            // setValue() could emit valueChanged, and changeValue() would end any editing and
            // write the field again.
            const QSignalBlocker quiet(s);
            // The range goes first because setValue() is bounded by the range in force. Moving
            // from -30..30 to -50..50 with a value of 45, the other order would stop at 30.
            s->setRange(scaled(minimum), scaled(maximum));
            s->setValue(scaled(value));
            s->setEnabled(enabled);
        }
    }
    void setSliderValue(int column, int row, int value) override {
        if (QSlider* s = slider(column, row)) {
            // changeValue() calls this from within valueChanged to snap the slider; the blocker
            // keeps that from starting another round.
            const QSignalBlocker quiet(s);
            s->setValue(scaled(value));
        }
    }
    int sliderValue(int column, int row) const override {
        const QSlider* s = slider(column, row);
        // Integer division drops a part of a step toward zero. Positions written through scaled()
        // are whole multiples unless they were clamped, so they come back as the value that was
        // written.
        return s != nullptr ? s->value() / FocusAdjustmentTab::sliderScale : 0;
    }
    bool isSliderEnabled(int column, int row) const override {
        const QSlider* s = slider(column, row);
        return s != nullptr && s->isEnabled();
    }
    void setCellHighlighted(int column, int row, bool highlighted) override {
        if (FocusAdjustmentTab* t = tab_.data()) t->setCellHighlighted(column, row, highlighted);
    }
    void releaseAction() override {
        if (FocusAdjustmentTab* t = tab_.data()) t->detachActions();
    }

private:
    QLineEdit* field(int column, int row) const {
        FocusAdjustmentTab* t = tab_.data();
        return t != nullptr ? t->field(column, row) : nullptr;
    }
    QSlider* slider(int column, int row) const {
        FocusAdjustmentTab* t = tab_.data();
        return t != nullptr ? t->slider(column, row) : nullptr;
    }
    // Becomes null when the tab is destroyed, while the controller's shared pointer may keep this
    // object longer. Each access therefore goes through data() and a null check.
    QPointer<FocusAdjustmentTab> tab_;
};

FocusAdjustmentTab::FocusAdjustmentTab(std::unique_ptr<FocusAdjustmentViewController> controller, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::FocusAdjustmentTab>()), controller_(std::move(controller)),
      appearance_(TabAppearance::of(*this, *controller_)) {
    // The order matters from here on: setupUi() makes the table, buildCells() puts the cells into
    // it, and the view and the actions need those cells. viewDidLoad() comes last because it
    // writes through the view.
    ui_->setupUi(this);
    ui_->lblFocusMaximum->setText(localized("focusMaximumTitle"));
    ui_->lblFocusMinimum->setText(localized("focusMinimumTitle"));
    ui_->lblFocusDefault->setText(localized("focusDefaultTitle"));
    buildCells();
    controller_->setView(std::make_shared<FocusAdjustmentTabControls>(this));
    attachActions();
    controller_->viewDidLoad();
}

FocusAdjustmentTab::~FocusAdjustmentTab() {
    // The controller goes first, while every control it detaches still exists.
    controller_.reset();
}

QTableWidget* FocusAdjustmentTab::mainTable() const { return ui_->mainTable; }
FocusIndicatorView* FocusAdjustmentTab::focusIndicator() const { return ui_->focusIndicator; }

// The bounds check behind cell(), field() and slider(): outside the table they answer null, and
// those who call them with unchecked numbers test for that.
const FocusAdjustmentTab::CellControls* FocusAdjustmentTab::controlsOf(int column, int row) const {
    if (column < 0 || column >= FocusAdjustmentViewController::columnCount || row < 0 ||
        row >= FocusAdjustmentViewController::rowCount) {
        return nullptr;
    }
    return &cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
}

QWidget* FocusAdjustmentTab::cell(int column, int row) const {
    const CellControls* c = controlsOf(column, row);
    return c != nullptr ? c->cell : nullptr;
}
QLineEdit* FocusAdjustmentTab::field(int column, int row) const {
    const CellControls* c = controlsOf(column, row);
    return c != nullptr ? c->field : nullptr;
}
QSlider* FocusAdjustmentTab::slider(int column, int row) const {
    const CellControls* c = controlsOf(column, row);
    return c != nullptr ? c->slider : nullptr;
}

void FocusAdjustmentTab::buildCells() {
    QTableWidget* table = ui_->mainTable;
    auto* zoomLabels = new ZoomLabelHeaderWidget(table);
    zoomLabels->setHighlightSections(false);
    // The header is replaced before its sizes and modes are set, since these belong to the header
    // object and would be lost with the old one.
    table->setVerticalHeader(zoomLabels);
    table->setHorizontalHeaderLabels({qText(controller_->focusUnit1Text()), qText(controller_->focusUnit2Text()),
                                      qText(controller_->focusUnit3Text())});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The rows share the table's height, so the eight fill the page without a gap.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setMinimumSectionSize(minimumRowHeight);
    table->verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000mm")) +
                                             2 * ZoomLabelHeaderWidget::textMargin);
    table->setAlternatingRowColors(true);
    // Room for a sign and four digits in the current font, plus 12 pixels for the frame and the
    // inner margins. The slider takes the rest of the cell through its stretch of 1.
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 12;
    for (int row = 0; row < FocusAdjustmentViewController::rowCount; ++row) {
        table->setVerticalHeaderItem(row, new QTableWidgetItem());
        for (int column = 0; column < FocusAdjustmentViewController::columnCount; ++column) {
            // Held by the unique_ptr until setCellWidget() takes it over. The field and the slider
            // are children of the cell and go with it, so cells_ keeps plain pointers.
            auto cellWidget = std::make_unique<FocusCellWidget>(column, row);
            cellWidget->setObjectName(QStringLiteral("cell_%1_%2").arg(column).arg(row));
            auto* layout = new QHBoxLayout(cellWidget.get());
            layout->setContentsMargins(6, 2, 6, 2);
            layout->setSpacing(6);
            auto* number = new QLineEdit(cellWidget.get());
            number->setObjectName(QStringLiteral("field_%1_%2").arg(column).arg(row));
            number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            number->setFixedWidth(fieldWidth);
            number->setValidator(new OnlyIntegerValidator(number));
            auto* bar = new FocusCellSlider(sliderScale, cellWidget.get());
            bar->setObjectName(QStringLiteral("slider_%1_%2").arg(column).arg(row));
            // In slider positions: an arrow key moves the value by 1, a page key by 5.
            bar->setSingleStep(sliderScale);
            bar->setPageStep(5 * sliderScale);
            layout->addWidget(number);
            layout->addWidget(bar, 1);
            cellWidget->setSlider(bar);
            cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] =
                CellControls{cellWidget.get(), number, bar};
            // Qt takes the row first, while this class and the controller take the column first.
            // setFieldEditing() follows only now because it finds the field through cells_.
            table->setCellWidget(row, column, cellWidget.release());
            setFieldEditing(column, row, false);
        }
        // After the inner loop, when all cells of the row are in cells_ and can be named.
        nameCells(row);
    }
}

void FocusAdjustmentTab::nameCells(int row) {
    const QTableWidgetItem* zoom = ui_->mainTable->verticalHeaderItem(row);
    const QString zoomLabel = zoom != nullptr ? zoom->text() : QString();
    for (int column = 0; column < FocusAdjustmentViewController::columnCount; ++column) {
        const QTableWidgetItem* distance = ui_->mainTable->horizontalHeaderItem(column);
        const QString distanceLabel = distance != nullptr ? distance->text() : QString();
        // A row the lens lacks has no zoom label: its cells go by their distance alone.
        const QString name = zoomLabel.isEmpty() ? distanceLabel
                                                 : localized("focusCellAccessibleName").arg(zoomLabel, distanceLabel);
        if (const CellControls* c = controlsOf(column, row)) {
            c->field->setAccessibleName(name);
            c->slider->setAccessibleName(name);
            c->cell->setCellName(name);
        }
    }
}

void FocusAdjustmentTab::attachActions() {
    for (int column = 0; column < FocusAdjustmentViewController::columnCount; ++column) {
        for (int row = 0; row < FocusAdjustmentViewController::rowCount; ++row) {
            const CellControls& c = *controlsOf(column, row);
            c.cell->installEventFilter(this);
            c.field->installEventFilter(this);
            c.slider->installEventFilter(this);
            // The position is divided as a double so that the controller does the rounding. If the
            // scale were 10, a drag to 74 would arrive as 7.4, become 7 and put the slider back at
            // 70.
            connections_ << connect(c.slider, &QSlider::valueChanged, this, [this, column, row](int value) {
                controller_->changeValue(column, row, static_cast<double>(value) / sliderScale);
            });
            // Return in the field arrives here. Fields that are not being edited may report too;
            // the controller ignores those.
            connections_ << connect(c.field, &QLineEdit::editingFinished, this,
                                    [this, column, row] { endEditing(column, row); });
        }
    }
    ui_->mainTable->viewport()->installEventFilter(this);
    actionsAttached_ = true;
}

void FocusAdjustmentTab::detachActions() {
    // A second call finds the flag cleared and returns. The flag also makes eventFilter() pass
    // events on untouched from the first moment of the detaching.
    if (!actionsAttached_) {
        return;
    }
    actionsAttached_ = false;
    for (const auto& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    for (const auto& column : cells_) {
        for (const CellControls& c : column) {
            c.cell->removeEventFilter(this);
            c.field->removeEventFilter(this);
            c.slider->removeEventFilter(this);
        }
    }
    ui_->mainTable->viewport()->removeEventFilter(this);
}

// The outputs serve as the loop counters. When nothing matches they are left at columnCount and
// rowCount, so they may be used after true alone.
bool FocusAdjustmentTab::findCell(const QObject* object, int& column, int& row) const {
    for (column = 0; column < FocusAdjustmentViewController::columnCount; ++column) {
        for (row = 0; row < FocusAdjustmentViewController::rowCount; ++row) {
            const CellControls& c = *controlsOf(column, row);
            if (object == c.cell || object == c.field || object == c.slider) {
                return true;
            }
        }
    }
    return false;
}

bool FocusAdjustmentTab::eventFilter(QObject* watched, QEvent* event) {
    if (!actionsAttached_) {
        return QWidget::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    // Paint, move and other frequent events leave here, before findCell() goes through the whole
    // table.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::FocusOut && type != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == ui_->mainTable->viewport()) {
        // A click between the cells still ends the press.
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            controller_->releaseClick();
        }
        return QWidget::eventFilter(watched, event);
    }
    int column = -1;
    int row = -1;
    if (!findCell(watched, column, row)) {
        return QWidget::eventFilter(watched, event);
    }
    // Mouse events on the slider are not taken for a press on the cell, so dragging it does not
    // open the field.
    if (watched == slider(column, row)) {
        // The keyboard's way into a cell; the slider keeps its own keys (arrows, pages).
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (controller_->sliderKeyPress(column, row, key->key(), key->modifiers(), key->text().toStdString())) {
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // Asked before the switch, because the calls below can end the editing and change the answer.
    const bool inEditedField = watched == field(column, row) && controller_->isFieldEditing(column, row);
    switch (type) {
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a quick pair as a double click. Left out, its release would
        // come without a press and open nothing.
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            // Clicks inside a field being edited belong to its text (cursor, selection).
            if (inEditedField || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
                return QWidget::eventFilter(watched, event);
            }
            if (type == QEvent::MouseButtonRelease) {
                // No cell is passed: the controller opens the one it noted at the press.
                controller_->releaseClick();
            } else {
                controller_->tableViewShouldSelectRow(column, row);
            }
            // Used up, so that the read-only field does not place a cursor or start a selection of
            // its own.
            return true;
        }
        case QEvent::KeyPress: {
            // Escape and Tab end the editing; a Tab then goes on to move the focus.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (inEditedField &&
                controller_->fieldKeyPress(column, row, key->key(), field(column, row)->text().toStdString())) {
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            // A popup such as the field's context menu takes the focus only for a while, so the
            // editing goes on. In other cases editingFinished may follow this event; by then the
            // controller no longer counts the field as edited.
            if (inEditedField && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                endEditing(column, row);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusAdjustmentTab::endEditing(int column, int row) {
    const QLineEdit* f = field(column, row);
    if (f == nullptr) {
        return;
    }
    // The check comes first because it works only while the field counts as being edited. In the
    // other order the typed text would be neither checked nor passed to the slider.
    controller_->controlTextShouldEndEditing(column, row, f->text().toStdString());
    controller_->controlTextDidEndEditing(column, row);
}

void FocusAdjustmentTab::setFieldEditing(int column, int row, bool editing) {
    QLineEdit* f = field(column, row);
    if (f == nullptr) {
        return;
    }
    // Not being edited, the number reads like a label over the cell; being
    // edited, it is an ordinary white entry field.
    QPalette palette = f->palette();
    const QPalette standard = ui_->mainTable->palette();
    // The Disabled group is set apart below: a disabled field stays transparent in either state.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, editing ? standard.color(group, QPalette::Base) : QColor(Qt::transparent));
        palette.setColor(group, QPalette::Text, standard.color(group, QPalette::Text));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(Qt::transparent));
    f->setPalette(palette);
    f->setFrame(editing);
    f->setReadOnly(!editing);
    // A closed field is no Tab stop, so Tab goes from slider to slider and a cell is entered
    // through its slider.
    f->setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    if (editing) {
        // Taking the focus sends a FocusOut to a field still being edited elsewhere, which ends
        // that editing through eventFilter(). With all text selected, the first key typed replaces
        // the old number.
        f->setFocus(Qt::MouseFocusReason);
        f->selectAll();
    } else {
        f->deselect();
        // When the editing ended because the user went to another widget, the focus is already
        // there and must not be pulled back. It is passed on only if the field still has it, as
        // after Return or Escape.
        if (f->hasFocus()) {
            // The keyboard goes on from the cell's slider: Tab to the next cell,
            // Return to edit this one again.
            QSlider* s = slider(column, row);
            // A disabled or hidden slider cannot take the keyboard, so the field just gives it up.
            if (s->isEnabled() && s->isVisible()) {
                s->setFocus(Qt::OtherFocusReason);
            } else {
                f->clearFocus();
            }
        }
    }
}

void FocusAdjustmentTab::setCellHighlighted(int column, int row, bool highlighted) {
    const CellControls* c = controlsOf(column, row);
    if (c == nullptr) {
        return;
    }
    // Done before the check below, so the cell's own highlight is switched even while its field is
    // being edited.
    c->cell->setHighlighted(highlighted);
    const QPalette standard = ui_->mainTable->palette();
    if (!c->field->isReadOnly()) {
        return;  // a field being edited keeps its entry colours
    }
    QPalette fieldPalette = c->field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        // A closed field has a transparent background and shows the cell's highlight through it,
        // so its text needs the matching colour to stay readable. Clearing the highlight brings
        // the table's normal text colour back.
        fieldPalette.setColor(group, QPalette::Text,
                              standard.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text));
    }
    c->field->setPalette(fieldPalette);
}

}  // namespace varnix
