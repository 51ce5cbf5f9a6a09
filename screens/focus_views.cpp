/*
 * Paints the lens's focus-scale picture in a rounded window at the top of the widget, and lays
 * limit lines, shading or tick marks over it. Positions are worked out with y pointing up and
 * flipped by yUpToWidget() just before painting. A paint first clips to the window, then draws
 * frame and picture, then lifts the clip so that lines can run over the full height. The begin and
 * end calls save and restore the painter, so they must come in pairs.
 */
#include "screens/focus_views.h"

#include <QColor>
#include <QPainter>
#include <cmath>

namespace varnix {
namespace {

// Halves away from zero, as the drawing rules round.
double roundHalfAway(double value) { return std::round(value); }

// Appends an arc given in y-up terms: counter-clockwise from `fromDegrees` to
// `toDegrees`. QPainterPath measures angles with y pointing down, so in y-up
// values the same arc has the negated angles.
void appendArc(QPainterPath& path, QPointF centre, double radius, double fromDegrees, double toDegrees) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
    // On an empty path arcTo() would first draw a line from the origin. On later arcs that joining
    // line is wanted: it forms the window's straight sides.
    if (path.elementCount() == 0) {
        path.arcMoveTo(box, -fromDegrees);
    }
    // The arc from 180 to 270 starts at -180 and sweeps by -90, running from the left point to the
    // one with the smallest y.
    path.arcTo(box, -fromDegrees, -(toDegrees - fromDegrees));
}

}  // namespace

// ---- FocusWindowView

FocusWindowView::FocusWindowView(QWidget* parent) : QWidget(parent) {}

// At a width of 472 this is 40 + 40 = 80; at 392, the picture's own width, it is 40.
double FocusWindowView::insets() const {
    return (width() - imageWidth) * 0.5 + focusIndicatorImageInsets;
}

QRectF FocusWindowView::insetBounds() const {
    const double inset = insets();
    return {inset, height() - imageHeight, width() - 2.0 * inset, imageHeight};
}

QRectF FocusWindowView::scaleBounds() const {
    const double inset = insets();
    return {inset, 0.0, width() - 2.0 * inset, static_cast<double>(height())};
}

// Each radius shrinks with the inset, so the corner centres stay put and the rim keeps an even
// thickness: an inset of 1 turns the default radii 7 and 14 into 6 and 13. The inset must stay
// below both radii. The arcs run counter-clockwise from the lower left corner, in y-up terms.
QPainterPath FocusWindowView::focusWindowPathWithInsets(double inset) const {
    const QRectF window(0.0, height() - imageHeight, width(), imageHeight);
    const QRectF r = window.adjusted(inset, inset, -inset, -inset);
    const double rt = topRadius_ - inset;
    const double rb = bottomRadius_ - inset;
    // In y-up terms r.y() is the lower edge (facing into the view), r.bottom() the upper one.
    QPainterPath path;
    appendArc(path, {r.x() + rb, r.y() + rb}, rb, 180.0, 270.0);
    appendArc(path, {r.x() + r.width() - rb, r.y() + rb}, rb, 270.0, 360.0);
    appendArc(path, {r.x() + r.width() - rt, r.y() + r.height() - rt}, rt, 0.0, 90.0);
    appendArc(path, {r.x() + rt, r.y() + r.height() - rt}, rt, 90.0, 180.0);
    path.closeSubpath();
    return path;
}

// Maps y to height - y: in a view 60 high, the strip from 15 to 60 lands on 45 to 0, at the top of
// the widget.
QTransform FocusWindowView::yUpToWidget() const {
    return QTransform(1.0, 0.0, 0.0, -1.0, 0.0, height());
}

void FocusWindowView::fillYUp(QPainter& painter, const QRectF& yUpRect, const QColor& colour) const {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(yUpToWidget().mapRect(yUpRect), colour);
}

void FocusWindowView::beginDrawingFocusWindow(QPainter& painter) const {
    painter.save();
    // Intersecting keeps a clip that is already set on the painter.
    painter.setClipPath(yUpToWidget().map(focusWindowPathWithInsets(0.0)), Qt::IntersectClip);
}

void FocusWindowView::endDrawingFocusWindow(QPainter& painter) { painter.restore(); }

void FocusWindowView::drawFocusWindowFrame(QPainter& painter) const {
    painter.save();
    // Fills the whole widget and counts on the window's clip to cut it to shape. The white face,
    // inset by 1, then leaves a grey rim one unit wide.
    painter.fillRect(rect(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    painter.fillPath(yUpToWidget().map(focusWindowPathWithInsets(1.0)), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
    painter.restore();
}

void FocusWindowView::drawFocusIndicatorsWithOpacity(QPainter& painter, double opacity) const {
    if (!hasFocusIndicatorImage()) {
        return;
    }
    // Rounded so the picture starts on a whole coordinate at odd widths too: at 473 the margin of
    // 40.5 becomes 41.
    const QRectF target(roundHalfAway((width() - imageWidth) * 0.5), height() - imageHeight, imageWidth,
                        imageHeight);
    // One point beyond the picture above and below, scaled into the target.
    const QRectF source(0.0, -1.0, focusIndicatorImage_.width(), focusIndicatorImage_.height() + 2.0);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity);
    painter.drawImage(yUpToWidget().mapRect(target), focusIndicatorImage_, source);
    painter.restore();
}

void FocusWindowView::drawFocusWindow(QPainter& painter) const {
    if (!hasFocusIndicatorImage()) {
        return;
    }
    beginDrawingFocusWindow(painter);
    drawFocusWindowFrame(painter);
    drawFocusIndicator(painter);
    endDrawingFocusWindow(painter);
}

void FocusWindowView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFocusWindow(painter);
}

// ---- FocusLimitView

FocusLimitView::FocusLimitView(QWidget* parent) : FocusWindowView(parent) {}

void FocusLimitView::setMode(int mode) {
    if (mode != mode_) {
        mode_ = mode;
        update();
    }
}

void FocusLimitView::setNearValue(double value) {
    if (value != nearValue_) {
        nearValue_ = value;
        update();
    }
}

void FocusLimitView::setFarValue(double value) {
    if (value != farValue_) {
        farValue_ = value;
        update();
    }
}

// The shading covers the margins beside the scale as well. At a width of 472, limits of 0.25 and
// 0.75 give edges at 80 + 78 = 158 and 80 + 234 = 314, so 0..158 and everything from 314 on turn
// darker. If the limits cross, the two areas overlap and the overlap is shaded twice.
void FocusLimitView::drawInactiveArea(QPainter& painter) const {
    painter.save();
    const QColor shade = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.1f);
    const QRectF r = insetBounds();
    const double nearEdge = r.x() + roundHalfAway(nearValue_ * r.width());
    const double farEdge = r.x() + roundHalfAway(r.width() * farValue_);
    fillYUp(painter, QRectF(0.0, r.y(), nearEdge, r.height()), shade);
    // Starts at the far edge with the full widget width, so it runs past the right side; the clip
    // cuts it off.
    fillYUp(painter, QRectF(farEdge, r.y(), width(), r.height()), shade);
    painter.restore();
}

void FocusLimitView::drawLine(QPainter& painter) const {
    painter.save();
    const QColor line = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.15f);
    const QRectF s = scaleBounds();
    // Shifted left by 1 to centre the line, 2 wide, on its limit: a limit at 158 covers 157 to
    // 159.
    fillYUp(painter, QRectF(s.x() + roundHalfAway(nearValue_ * s.width()) - 1.0, s.y(), 2.0, s.height()), line);
    fillYUp(painter, QRectF(s.x() + roundHalfAway(s.width() * farValue_) - 1.0, s.y(), 2.0, s.height()), line);
    painter.restore();
}

// Repeats the steps of drawFocusWindow() instead of calling it, because the shading has to go on
// before the clip is lifted.
void FocusLimitView::paintEvent(QPaintEvent* /*event*/) {
    if (!hasFocusIndicatorImage()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginDrawingFocusWindow(painter);
    drawFocusWindowFrame(painter);
    drawFocusIndicator(painter);
    if (mode_ == static_cast<int>(FocusLimitMode::range)) {
        drawInactiveArea(painter);  // inside the window's clip, over the picture
    }
    endDrawingFocusWindow(painter);
    drawLine(painter);  // outside the clip: the lines run over the full height
}

// ---- FocusIndicatorView

FocusIndicatorView::FocusIndicatorView(QWidget* parent) : FocusWindowView(parent) {}

void FocusIndicatorView::paintEvent(QPaintEvent* /*event*/) {
    // The check in drawFocusWindow() skips only the window; this one keeps the tick marks away
    // too.
    if (!hasFocusIndicatorImage()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFocusWindow(painter);
    painter.save();
    const QColor mark = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.15f);
    const QRectF s = scaleBounds();  // the window's clip has ended: full height
    for (const double tick : tickMarks_) {
        const double t = static_cast<double>(static_cast<float>(tick));
        // Here the sum with the scale's start is rounded, so marks fall on whole coordinates even
        // when the inset ends in .5. At a width of 472 the default marks are centred on 80, 236
        // and 392.
        fillYUp(painter, QRectF(roundHalfAway(t * s.width() + s.x()) - 1.0, s.y(), 2.0, s.height()), mark);
    }
    painter.restore();
}

}  // namespace varnix
