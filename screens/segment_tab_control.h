// SegmentTabControl and SegmentTabButton: the lens screen's row of joined tab
// segments, widgets.
#pragma once

#include <QPushButton>
#include <QWidget>

namespace varnix {

// The row that holds the tab segments. A screen reader meets it as a list of
// page tabs.
class SegmentTabControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentTabControl(QWidget* parent = nullptr);
};

// One segment: a checkable button, one of an exclusive group, that chooses a
// page. A screen reader meets it as a page tab, selected while it is checked
// (a checked check box is what Qt would report for a checkable button).
class SegmentTabButton : public QPushButton {
    Q_OBJECT

public:
    explicit SegmentTabButton(QWidget* parent = nullptr);
};

}  // namespace varnix
