/*
 * Renders the three focus views into images and compares single pixels with colours worked out by
 * hand, then checks geometry and repaint requests. Most views are 472 wide, which gives round
 * numbers: the scale is 312 wide and starts at 80, and the 392 wide picture starts at 40. A
 * fraction f therefore lies at x = 80 + 312 * f, and its line covers the pixel before that x and
 * the one after. Each view needs a size and a picture before rendering, since it draws nothing
 * without a picture.
 */
#include "screens/focus_views.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QEvent>
#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell_test_support.h"

namespace varnix {
namespace {

// An opaque red picture whose 43 rows fill rows 1..43 of the 45-high window
// exactly (the drawing takes one row beyond the picture above and below).
QImage redPicture() {
    QImage picture(392, 43, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    return picture;
}

// DrawChildren alone leaves out the window background, which would otherwise fill the image with
// the palette colour and hide the transparent areas that the tests look for. The view need not be
// shown for this.
QImage render(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Expected colour at a pixel, unpremultiplied, each channel within 2.
struct Probe {
    int x;
    int y;
    int red;
    int green;
    int blue;
    int alpha;
    const char* what;
};

void expectPixels(const QImage& image, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        // The image stores colours multiplied by alpha, so they are divided out before comparing.
        // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would drop.
        const QColor plain = QColor::fromRgba(qUnpremultiply(image.pixel(p.x, p.y)));
        SCOPED_TRACE(std::string(p.what) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_NEAR(plain.alpha(), p.alpha, 2);
        // A fully transparent pixel has no meaningful colour, so the colour values of such a probe
        // are placeholders.
        if (p.alpha > 0) {
            EXPECT_NEAR(plain.red(), p.red, 2);
            EXPECT_NEAR(plain.green(), p.green, 2);
            EXPECT_NEAR(plain.blue(), p.blue, 2);
        }
    }
}

constexpr int white = 255;
constexpr int grey = 204;          // the frame, white 0.8
// 255 * 0.85 = 216.75. On the red picture this applies to the red channel alone, as green and blue
// are already 0.
constexpr int line = 217;          // 255 under black at 0.15
constexpr int shaded = 230;        // 255 under black at 0.1
// 255 * 0.9 * 0.85 = 195.1. Two black layers multiply, so the result is the same whichever is
// drawn first.
constexpr int shadedLine = 195;    // both
// 0.15 * 255 = 38.25. With nothing underneath, the line shows in the alpha channel and its colour
// stays black.
constexpr int lineAlpha = 38;      // black at 0.15 over nothing

bool allTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(FocusViews, NewViewsHaveTheirDefaultsAndDrawNothingWithoutAPicture) {
    FocusLimitView limit;
    EXPECT_EQ(limit.mode(), 1);
    EXPECT_EQ(limit.nearValue(), 0.0);
    EXPECT_EQ(limit.farValue(), 1.0);
    EXPECT_EQ(limit.topRadius(), 7.0);
    EXPECT_EQ(limit.bottomRadius(), 14.0);
    EXPECT_FALSE(limit.hasFocusIndicatorImage());
    FocusIndicatorView indicator;
    EXPECT_EQ(indicator.tickMarks(), (std::vector<double>{0.0, 0.5, 1.0}));

    // The height of 60 leaves a strip below the 45 high window, where marks and lines would also
    // show if they were drawn without a picture.
    limit.resize(472, 60);
    indicator.resize(472, 60);
    FocusWindowView window;
    window.resize(472, 60);
    EXPECT_TRUE(allTransparent(render(limit)));
    EXPECT_TRUE(allTransparent(render(indicator)));
    EXPECT_TRUE(allTransparent(render(window)));
}

TEST(FocusViews, GeometryIsMeasuredFromTheTopEdgeInYUpTerms) {
    FocusWindowView view;
    view.resize(472, 45);
    // Half of what the scale leaves free: (472 - 312) / 2 = 80.
    EXPECT_DOUBLE_EQ(view.insets(), 80.0);
    EXPECT_EQ(view.insetBounds(), QRectF(80, 0, 312, 45));
    // An inset of 1 takes one off each side and off each default radius, so 14 becomes 13 and 7
    // becomes 6. In these coordinates a small y is the lower edge.
    const QPainterPath face = view.focusWindowPathWithInsets(1.0);
    EXPECT_EQ(face.boundingRect(), QRectF(1, 1, 470, 43));
    // Lower corners (facing into the view) round with 13, upper ones with 6.
    EXPECT_TRUE(face.contains(QPointF(1.5, 14.0)));
    EXPECT_FALSE(face.contains(QPointF(2.0, 2.0)));
    // With a radius of 13 the corner's centre is (14, 14), and this point is 14.9 away from it.
    // With 6 the centre would be (7, 7), only 5 away, so the point tells the two radii apart.
    EXPECT_FALSE(face.contains(QPointF(3.0, 4.0)));  // inside a radius of 6, outside 13
    EXPECT_TRUE(face.contains(QPointF(3.0, 40.0)));  // inside a radius of 6, outside 13
    EXPECT_TRUE(face.contains(QPointF(1.5, 37.0)));
    EXPECT_FALSE(face.contains(QPointF(2.0, 43.0)));
    EXPECT_TRUE(face.contains(QPointF(470.5, 37.0)));
    EXPECT_FALSE(face.contains(QPointF(470.0, 2.0)));

    view.resize(472, 60);
    // The window hangs from the top edge, and in y-up terms its lower edge is at 60 - 45 = 15.
    EXPECT_EQ(view.insetBounds(), QRectF(80, 15, 312, 45));
    EXPECT_EQ(view.focusWindowPathWithInsets(0.0).boundingRect(), QRectF(0, 15, 472, 45));
    // The top of a y-up strip is the widget's top.
    EXPECT_EQ(view.yUpToWidget().mapRect(QRectF(0, 15, 472, 45)), QRectF(0, 0, 472, 45));

    view.resize(473, 45);
    // The half pixel is kept here; rounding is left to the drawing.
    EXPECT_DOUBLE_EQ(view.insets(), 80.5);
}

TEST(FocusViews, WindowFrameFaceAndPicture) {
    FocusWindowView view;
    view.resize(472, 45);
    view.setFocusIndicatorImage(redPicture());
    // Probes come in pairs on both sides of an edge, such as 39 and 40, so a shift of one pixel
    // fails. The frame is one pixel wide, which leaves rows 1 to 43 for the picture.
    expectPixels(render(view), {
                                   {0, 22, grey, grey, grey, 255, "frame at the left edge"},
                                   {236, 0, grey, grey, grey, 255, "frame at the top edge"},
                                   {236, 44, grey, grey, grey, 255, "frame at the lower edge"},
                                   {0, 0, 0, 0, 0, 0, "outside the rounded corner"},
                                   {471, 44, 0, 0, 0, 0, "outside the rounded corner"},
                                   {39, 22, white, white, white, 255, "face left of the picture"},
                                   {40, 22, 255, 0, 0, 255, "picture starts at 40"},
                                   {431, 22, 255, 0, 0, 255, "picture ends at 432"},
                                   {432, 22, white, white, white, 255, "face right of the picture"},
                                   {236, 1, 255, 0, 0, 255, "picture's first row"},
                               });
}

TEST(FocusViews, TickMarksAtTheirFractions) {
    FocusIndicatorView view;
    view.resize(472, 45);
    view.setFocusIndicatorImage(redPicture());
    // The default marks 0, 0.5 and 1 lie at 80, 236 and 392. Each is two pixels wide and starts
    // one pixel before its place, so the middle one covers 235 and 236.
    expectPixels(render(view), {
                                   {78, 22, 255, 0, 0, 255, "left of the first mark"},
                                   {79, 22, line, 0, 0, 255, "first mark"},
                                   {80, 22, line, 0, 0, 255, "first mark"},
                                   {81, 22, 255, 0, 0, 255, "right of the first mark"},
                                   {234, 22, 255, 0, 0, 255, "left of the middle mark"},
                                   {235, 22, line, 0, 0, 255, "middle mark"},
                                   {236, 22, line, 0, 0, 255, "middle mark"},
                                   {237, 22, 255, 0, 0, 255, "right of the middle mark"},
                                   {391, 22, line, 0, 0, 255, "last mark"},
                                   {392, 22, line, 0, 0, 255, "last mark"},
                                   {393, 22, 255, 0, 0, 255, "right of the last mark"},
                               });
}

TEST(FocusViews, ATallerViewKeepsTheWindowAtTheTopAndRunsMarksOverTheFullHeight) {
    FocusIndicatorView indicator;
    indicator.resize(472, 60);
    indicator.setFocusIndicatorImage(redPicture());
    // Below row 44 there is no window, so the marks there are black at low alpha over nothing.
    expectPixels(render(indicator), {
                                        {200, 22, 255, 0, 0, 255, "picture in the top 45 rows"},
                                        {200, 50, 0, 0, 0, 0, "nothing below the window"},
                                        {79, 55, 0, 0, 0, lineAlpha, "mark below the window"},
                                        {236, 59, 0, 0, 0, lineAlpha, "mark to the bottom row"},
                                    });

    FocusLimitView limit;
    limit.resize(472, 60);
    limit.setFocusIndicatorImage(redPicture());
    limit.setNearValue(0.25);
    limit.setFarValue(0.75);
    // The limits 0.25 and 0.75 lie at 158 and 314. Shading is confined to the window, while the
    // lines run on to the bottom row.
    expectPixels(render(limit), {
                                    {100, 22, shaded, 0, 0, 255, "shading inside the window"},
                                    {100, 50, 0, 0, 0, 0, "no shading below the window"},
                                    {157, 55, 0, 0, 0, lineAlpha, "near line below the window"},
                                    {314, 59, 0, 0, 0, lineAlpha, "far line to the bottom row"},
                                });
}

struct LimitCase {
    const char* name;
    int mode;
    double nearValue;
    double farValue;
    std::vector<Probe> probes;
};

class FocusLimitDrawing : public ::testing::TestWithParam<LimitCase> {};

// The limits are set as given, without keeping near below far, so a case can also describe crossed
// limits.
TEST_P(FocusLimitDrawing, LinesAndShading) {
    const LimitCase& c = GetParam();
    FocusLimitView view;
    view.resize(472, 45);
    view.setFocusIndicatorImage(redPicture());
    view.setMode(c.mode);
    view.setNearValue(c.nearValue);
    view.setFarValue(c.farValue);
    expectPixels(render(view), c.probes);
}

// In range mode shading covers everything left of near and right of far. With near at 158 it ends
// before pixel 158, so of the line's two pixels 157 is shaded and 158 is not; the far line at 314
// mirrors this. The shaded frame is 204 * 0.9 = 183.6. With near at 314 and far at 158 the two
// areas overlap in between, giving 255 * 0.9 * 0.9 = 206.6. Modes other than 1 must leave the face
// white.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusLimitDrawing,
    ::testing::Values(
        LimitCase{"range",
                  1,
                  0.25,
                  0.75,
                  {{0, 22, 184, 184, 184, 255, "shaded frame"},
                   {20, 22, shaded, shaded, shaded, 255, "shaded face"},
                   {40, 22, shaded, 0, 0, 255, "shaded picture"},
                   {156, 22, shaded, 0, 0, 255, "shaded, left of the near line"},
                   {157, 22, shadedLine, 0, 0, 255, "near line over the shading (shading ends at 158)"},
                   {158, 22, line, 0, 0, 255, "near line"},
                   {159, 22, 255, 0, 0, 255, "active area"},
                   {312, 22, 255, 0, 0, 255, "active area"},
                   {313, 22, line, 0, 0, 255, "far line"},
                   {314, 22, shadedLine, 0, 0, 255, "far line over the shading (shading starts at 314)"},
                   {315, 22, shaded, 0, 0, 255, "shaded"},
                   {440, 22, shaded, shaded, shaded, 255, "shaded face up to the right edge"},
                   {471, 22, 184, 184, 184, 255, "shaded frame at the right edge"},
                   {0, 0, 0, 0, 0, 0, "no shading outside the rounded window"}}},
        LimitCase{"segment",
                  2,
                  0.25,
                  0.75,
                  {{20, 22, white, white, white, 255, "no shading"},
                   {157, 22, line, 0, 0, 255, "near line"},
                   {158, 22, line, 0, 0, 255, "near line"},
                   {314, 22, line, 0, 0, 255, "far line"},
                   {315, 22, 255, 0, 0, 255, "no shading"}}},
        LimitCase{"none", 0, 0.25, 0.75, {{20, 22, white, white, white, 255, "no shading"}}},
        LimitCase{"outOfRangeMode", 7, 0.25, 0.75, {{20, 22, white, white, white, 255, "no shading"}}},
        LimitCase{"defaultsAtTheScaleEnds",
                  1,
                  0.0,
                  1.0,
                  {{78, 22, shaded, 0, 0, 255, "shaded before the scale"},
                   {79, 22, shadedLine, 0, 0, 255, "near line at the scale start, shading ends at 80"},
                   {80, 22, line, 0, 0, 255, "near line"},
                   {100, 22, 255, 0, 0, 255, "active"},
                   {391, 22, line, 0, 0, 255, "far line at the scale end"},
                   {392, 22, shadedLine, 0, 0, 255, "far line, shading starts at 392"},
                   {393, 22, shaded, 0, 0, 255, "shaded after the scale"}}},
        LimitCase{"nearAboveFarIsNotClamped",
                  1,
                  0.75,
                  0.25,
                  {{100, 22, shaded, 0, 0, 255, "first area only"},
                   {200, 22, 207, 0, 0, 255, "both areas overlap"},
                   {400, 22, shaded, 0, 0, 255, "second area only"}}}),
    [](const ::testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

TEST(FocusViews, AnOddSpareWidthRoundsThePicturePlaceOnly) {
    FocusIndicatorView view;
    view.resize(473, 45);  // spare width 81
    view.setFocusIndicatorImage(redPicture());
    // Half of the spare 81 is 40.5, so the picture starts at 41. The first mark's place, 80.5,
    // rounds to 81, and the mark covers 80 and 81.
    expectPixels(render(view), {
                                   {40, 22, white, white, white, 255, "face before the picture"},
                                   {41, 22, 255, 0, 0, 255, "picture at round(40.5)"},
                                   {79, 22, 255, 0, 0, 255, "left of the first mark"},
                                   {80, 22, line, 0, 0, 255, "first mark at round(80.5) - 1"},
                                   {81, 22, line, 0, 0, 255, "first mark"},
                                   {82, 22, 255, 0, 0, 255, "right of the first mark"},
                               });
}

// Counts the paint events a shown view receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Passing the event on to the base class, which does not consume it, lets the view still
    // paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(FocusViews, OnlyAChangedLimitOrModeAsksForARedraw) {
    FocusLimitView view;
    view.resize(472, 60);
    view.setFocusIndicatorImage(redPicture());
    PaintCounter counter;
    // The counter is declared after the view and so is destroyed first; Qt drops a filter object
    // that no longer exists.
    view.installEventFilter(&counter);
    view.show();
    // A hidden widget gets no paint events, so counting has to wait for the first one after
    // show(). The further 30 ms let late repaints from showing arrive before the first
    // measurement.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return counter.paints > 0; }));
    testsupport::pumpFor(std::chrono::milliseconds(30));

    // A requested repaint arrives later through the event loop, so events are processed for 30 ms
    // before the counts are compared. Tests for a repaint ask for more than 0, because the exact
    // number can depend on the platform.
    const auto paintsAfter = [&](auto change) {
        const int before = counter.paints;
        change();
        testsupport::pumpFor(std::chrono::milliseconds(30));
        return counter.paints - before;
    };
    // The first three calls repeat the default values and count as unchanged only while nothing
    // has altered them, so they must come before the real changes below.
    EXPECT_EQ(paintsAfter([&] { view.setNearValue(0.0); }), 0);
    EXPECT_EQ(paintsAfter([&] { view.setFarValue(1.0); }), 0);
    EXPECT_EQ(paintsAfter([&] { view.setMode(1); }), 0);
    // Unlike the calls before it, this one does change a value, from 7.0 to 3.0, and still
    // requests no repaint.
    EXPECT_EQ(paintsAfter([&] { view.setTopRadius(3.0); }), 0);
    EXPECT_GT(paintsAfter([&] { view.setNearValue(0.5); }), 0);
    EXPECT_GT(paintsAfter([&] { view.setFarValue(0.75); }), 0);
    EXPECT_GT(paintsAfter([&] { view.setMode(2); }), 0);
}

}  // namespace
}  // namespace varnix
