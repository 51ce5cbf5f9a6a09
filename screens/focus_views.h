// Widgets: the focus views that draw the lens's focus scale on the first two tabs.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <vector>

class QPainter;

namespace varnix {

// The focus window: a strip with rounded corners along the top edge of the
// view, a thin grey frame, a white face and the lens's focus-scale picture on
// it. Without a picture the view draws nothing at all and stays transparent.
//
// Geometry is worked out in y-up coordinates (origin at the bottom-left, the
// top edge at the largest y) and turned into widget coordinates by
// yUpToWidget() alone, so every rule reads as the drawing is laid out.
//
// Usable from Designer by promotion (header "screens/focus_views.h").
class FocusWindowView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius)
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius)

public:
    static constexpr double focusIndicatorImageInsets = 40.0;  // where the scale starts inside the picture
    static constexpr double imageWidth = 392.0;
    static constexpr double imageHeight = 45.0;  // also the height of the window strip

    explicit FocusWindowView(QWidget* parent = nullptr);

    // A null image means no picture. Setting it asks for no redraw: the tabs set
    // it while they are built, before the first display.
    const QImage& focusIndicatorImage() const { return focusIndicatorImage_; }
    void setFocusIndicatorImage(const QImage& image) { focusIndicatorImage_ = image; }
    bool hasFocusIndicatorImage() const { return !focusIndicatorImage_.isNull(); }

    double topRadius() const { return topRadius_; }
    void setTopRadius(double radius) { topRadius_ = radius; }
    double bottomRadius() const { return bottomRadius_; }
    void setBottomRadius(double radius) { bottomRadius_ = radius; }

    // Distance from the left edge to the start of the scale (and from its end to the right edge).
    double insets() const;
    // The window strip narrowed to the scale (y-up).
    QRectF insetBounds() const;
    // The window strip inset by `inset` on all sides with its rounded corners (y-up).
    QPainterPath focusWindowPathWithInsets(double inset) const;
    // The one conversion from y-up geometry to the widget's y-down coordinates.
    QTransform yUpToWidget() const;

    QSize sizeHint() const override { return {472, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window, its frame and the picture (what this class's paintEvent draws);
    // nothing without a picture.
    void drawFocusWindow(QPainter& painter) const;

    // The steps of a drawing; subclasses compose them in their own order.
    void beginDrawingFocusWindow(QPainter& painter) const;
    static void endDrawingFocusWindow(QPainter& painter);
    void drawFocusWindowFrame(QPainter& painter) const;
    void drawFocusIndicator(QPainter& painter) const { drawFocusIndicatorsWithOpacity(painter, 1.0); }
    void drawFocusIndicatorsWithOpacity(QPainter& painter, double opacity) const;
    // The bounds inset horizontally by insets(), full height (y-up).
    QRectF scaleBounds() const;
    // Fills a y-up rectangle, blending the colour over what is there.
    void fillYUp(QPainter& painter, const QRectF& yUpRect, const QColor& colour) const;

private:
    QImage focusIndicatorImage_;
    double topRadius_ = 7.0;
    double bottomRadius_ = 14.0;
};

// The focus window with two vertical lines at a limiter's near and far limits;
// in range mode the parts of the window outside the limits are shaded.
class FocusLimitView : public FocusWindowView {
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode)
    Q_PROPERTY(double nearValue READ nearValue WRITE setNearValue)
    Q_PROPERTY(double farValue READ farValue WRITE setFarValue)

public:
    enum class FocusLimitMode : int { none = 0, range = 1, segment = 2 };

    explicit FocusLimitView(QWidget* parent = nullptr);

    // Only range shades; any other value (also outside 0..2) draws the lines alone.
    int mode() const { return mode_; }
    // Fractions of the scale (0 its start, 1 its end); neither clamped nor ordered.
    double nearValue() const { return nearValue_; }
    double farValue() const { return farValue_; }
    // A changed value asks for a redraw, the same value for nothing.
    void setMode(int mode);
    void setNearValue(double value);
    void setFarValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawLine(QPainter& painter) const;
    void drawInactiveArea(QPainter& painter) const;

private:
    int mode_ = static_cast<int>(FocusLimitMode::range);
    double nearValue_ = 0.0;
    double farValue_ = 1.0;
};

// The focus window with vertical tick marks at fractions of the scale.
class FocusIndicatorView : public FocusWindowView {
    Q_OBJECT

public:
    explicit FocusIndicatorView(QWidget* parent = nullptr);

    // Fractions of the scale; asks for no redraw. Each is drawn at single precision.
    const std::vector<double>& tickMarks() const { return tickMarks_; }
    void setTickMarks(std::vector<double> marks) { tickMarks_ = std::move(marks); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> tickMarks_{0.0, 0.5, 1.0};
};

}  // namespace varnix
