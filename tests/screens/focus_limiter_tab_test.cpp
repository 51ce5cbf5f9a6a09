/*
 * Checks the focus limiter tab against the lens description, the working settings and the write
 * and control pulses. A test describes a lens and settings, shows the tab, then reads its child
 * widgets by object name, moves them, and compares the working settings after a pulse. Settings
 * count from 0 and slider positions from 1, so a stored 2 appears at position 3. Widget changes
 * stay in the tab until a write pulse stores them, and a control pulse makes a shown tab read the
 * lens and settings again. The tab observes both flags while it is shown, so hiding or destroying
 * it must remove its observers.
 */
#include "screens/focus_limiter_tab.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>

#include "device/lens_adjust_data.h"
#include "tests/support/lens_fixtures.h"
#include "screens/focus_views.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/screens/tab_test_fixtures.h"

namespace varnix {
namespace {

// Starts from the full lens fixture and replaces the two values that most tests here vary: the
// number of positions on a slider and the number of limiters. The enable flag stays as the fixture
// sets it.
LensBasicInfo limiterLens(int divideCount = 10, int limiterCount = 2) {
    LensBasicInfo lens = testsupport::fullLens();
    lens.focusLimitSliderDivideCount = divideCount;
    lens.focusLimitCount = limiterCount;
    return lens;
}

// Takes values as they are stored, counted from 0, not as slider positions. Both modes default to
// 1, the range mode. Fields not set here keep their defaults, and comparisons with the working
// settings include them.
LensAdjustData limits(LensAdjustData::Int near1, LensAdjustData::Int far1, LensAdjustData::Int near2,
                      LensAdjustData::Int far2, LensAdjustData::Int mode1 = 1, LensAdjustData::Int mode2 = 1) {
    LensAdjustData d;
    d.focusLimitFirstNear = near1;
    d.focusLimitFirstFar = far1;
    d.focusLimitFirstMode = mode1;
    d.focusLimitSecondNear = near2;
    d.focusLimitSecondFar = far2;
    d.focusLimitSecondMode = mode2;
    return d;
}

class FocusLimiterTabTest : public tabfixtures::TabTest {
protected:
    // Binds the shared helper to this tab type, so the tests can call showTab without naming the
    // template argument.
    static constexpr auto showTab = &tabfixtures::showTab<FocusLimiterTab>;

    // A missing widget is reported by its name. The check is an EXPECT because gtest's fatal
    // ASSERT macros need a function that returns void.
    template <typename T>
    static T* child(const FocusLimiterTab& tab, const char* name) {
        T* widget = tab.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Builds names such as sliderFocusLimit1Near. The temporary string lives until the call has
    // returned, so passing its c_str() is valid.
    static QSlider* slider(const FocusLimiterTab& tab, int limiter, const char* end) {
        return child<QSlider>(tab, ("sliderFocusLimit" + std::to_string(limiter) + end).c_str());
    }
    static QRadioButton* radio(const FocusLimiterTab& tab, int limiter, const char* kind) {
        return child<QRadioButton>(tab, ("radioFocusLimit" + std::to_string(limiter) + kind).c_str());
    }
    static FocusLimitView* view(const FocusLimiterTab& tab, int limiter) {
        return child<FocusLimitView>(tab, ("focusLimitView" + std::to_string(limiter)).c_str());
    }

    // Limiter `n` shown off: range on, everything disabled, 10 positions at 1 and 10, the whole scale.
    static void expectOff(const FocusLimiterTab& tab, int n) {
        SCOPED_TRACE("limiter " + std::to_string(n) + " off");
        EXPECT_TRUE(radio(tab, n, "Range")->isChecked());
        EXPECT_FALSE(radio(tab, n, "Segment")->isChecked());
        // The list type is spelled out because radio buttons and sliders have different pointer
        // types, and the loop needs their common base.
        for (QWidget* w : std::initializer_list<QWidget*>{radio(tab, n, "Range"), radio(tab, n, "Segment"),
                                                          slider(tab, n, "Near"), slider(tab, n, "Far")}) {
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        }
        for (const char* caption : {"Short", "Long"}) {  // the sliders' captions look unavailable too
            const auto name = "labelFocusLimit" + std::to_string(n) + caption;
            EXPECT_FALSE(child<QWidget>(tab, name.c_str())->isEnabled()) << name;
        }
        EXPECT_EQ(slider(tab, n, "Near")->maximum(), 10);
        EXPECT_EQ(slider(tab, n, "Near")->value(), 1);
        EXPECT_EQ(slider(tab, n, "Far")->maximum(), 10);
        EXPECT_EQ(slider(tab, n, "Far")->value(), 10);
        // The shown scale is fixed for a limiter that is off: position 1 gives fraction 0 and
        // position 10 gives 1. Both ends are exact, so plain equality is enough for the doubles.
        EXPECT_EQ(view(tab, n)->mode(), 1);
        EXPECT_EQ(view(tab, n)->nearValue(), 0.0);
        EXPECT_EQ(view(tab, n)->farValue(), 1.0);
    }

    // Owns the write and control flags whose observers the tests count. The tabs are locals of the
    // test bodies, so they are destroyed before this member.
    AppDelegate delegate_;
};

// The disabled flag wins over a limiter count of 2 and over the stored modes and limits. The
// sliders show 10 positions although the lens has 20, while the stored far limit follows the lens:
// 20 - 1 = 19.
TEST_F(FocusLimiterTabTest, ALensWithoutLimitersShowsBothOffAndAWriteStoresTheCorrectedDefaults) {
    LensBasicInfo lens = limiterLens(20);
    lens.isFocusLimitEnable = false;
    auto tab = showTab(lens, limits(3, 7, 4, 8, 2, 2));
    expectOff(*tab, 1);
    expectOff(*tab, 2);

    AppDelegate::pulseWrite();
    // Mode 0 and limits 0 stored, then corrected: mode 1, near 0, far N - 1.
    EXPECT_EQ(LensAdjustData::working().get(), limits(0, 19, 0, 19, 1, 1));
}

// With a count of 1, the first limiter shows 2 and 5 as positions 3 and 6. The second is shown
// off, and its stored 3 and 6 do not reach its sliders.
TEST_F(FocusLimiterTabTest, OneLimiterFollowsTheSettingsTheOtherIsOff) {
    auto tab = showTab(limiterLens(10, 1), limits(2, 5, 3, 6));
    EXPECT_TRUE(slider(*tab, 1, "Near")->isEnabled());
    EXPECT_TRUE(radio(*tab, 1, "Segment")->isEnabled());
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), 3);
    EXPECT_EQ(slider(*tab, 1, "Far")->value(), 6);
    expectOff(*tab, 2);
}

// The settings appear in two forms: the position is the setting plus 1, and the fraction is the
// setting divided by N - 1. With N = 10, a near limit of 2 gives position 3 and fraction 2/9.
struct ShownCase {
    const char* name;
    int divideCount;
    LensAdjustData settings;
    int near1, far1, near2, far2;  // slider positions
    double nearFraction1, farFraction1, nearFraction2, farFraction2;
};

class FocusLimiterShown : public FocusLimiterTabTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(FocusLimiterShown, SlidersAndFractionsFromTheSettingsAndBackUnchanged) {
    const ShownCase& c = GetParam();
    auto tab = showTab(limiterLens(c.divideCount), c.settings);
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(slider(*tab, n, "Near")->maximum(), c.divideCount);
        EXPECT_EQ(slider(*tab, n, "Far")->maximum(), c.divideCount);
        EXPECT_EQ(slider(*tab, n, "Near")->tickInterval(), 1);  // one mark a position: N marks
        EXPECT_TRUE(slider(*tab, n, "Near")->isEnabled());
        EXPECT_TRUE(radio(*tab, n, "Range")->isEnabled());
    }
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), c.near1);
    EXPECT_EQ(slider(*tab, 1, "Far")->value(), c.far1);
    EXPECT_EQ(slider(*tab, 2, "Near")->value(), c.near2);
    EXPECT_EQ(slider(*tab, 2, "Far")->value(), c.far2);
    EXPECT_DOUBLE_EQ(view(*tab, 1)->nearValue(), c.nearFraction1);
    EXPECT_DOUBLE_EQ(view(*tab, 1)->farValue(), c.farFraction1);
    EXPECT_DOUBLE_EQ(view(*tab, 2)->nearValue(), c.nearFraction2);
    EXPECT_DOUBLE_EQ(view(*tab, 2)->farValue(), c.farFraction2);

    // Storing untouched sliders must give back the same settings. An error in the step between
    // positions and stored values would shift a limit here.
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), c.settings);
}

// The second case also puts limiter 2 in mode 2, so the round trip covers both modes. In the
// third, settings 4 and 10 of 20 positions give positions 5 and 11 and fractions 4/19 and 10/19.
// The case names become part of the test names, where gtest allows no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusLimiterShown,
    ::testing::Values(ShownCase{"wholeScale", 10, limits(0, 9, 0, 9), 1, 10, 1, 10, 0.0, 1.0, 0.0, 1.0},
                      ShownCase{"inside", 10, limits(2, 5, 1, 8, 1, 2), 3, 6, 2, 9, 2.0 / 9, 5.0 / 9, 1.0 / 9,
                                8.0 / 9},
                      ShownCase{"twentyPositions", 20, limits(0, 19, 4, 10), 1, 20, 5, 11, 0.0, 1.0, 4.0 / 19,
                                10.0 / 19}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return std::string(param.param.name); });

// The near slider has to stay at least one position below the far one. When a move would break
// that, the slider being moved is set back and the other keeps its place.
TEST_F(FocusLimiterTabTest, TheMovedSliderYieldsAndTheViewFollowsIt) {
    auto tab = showTab(limiterLens(10), limits(2, 5, 0, 9));  // limiter 1 at positions 3 and 6
    QSlider* near1 = slider(*tab, 1, "Near");
    QSlider* far1 = slider(*tab, 1, "Far");

    // The far slider is at 6, so a request for 7 ends at 5. The view gets the corrected position,
    // (5 - 1) / 9, not the requested one.
    near1->setValue(7);
    EXPECT_EQ(near1->value(), 5);
    EXPECT_EQ(far1->value(), 6);
    EXPECT_DOUBLE_EQ(view(*tab, 1)->nearValue(), 4.0 / 9);

    // Near goes back to 3 first, so the request for far equals it. Even equal positions are
    // refused: far ends at 4, which the view shows as 3/9.
    near1->setValue(3);
    far1->setValue(3);
    EXPECT_EQ(far1->value(), 4);
    EXPECT_EQ(near1->value(), 3);
    EXPECT_DOUBLE_EQ(view(*tab, 1)->farValue(), 3.0 / 9);

    near1->setValue(2);  // below the far slider: stays
    EXPECT_EQ(near1->value(), 2);
    EXPECT_DOUBLE_EQ(view(*tab, 1)->nearValue(), 1.0 / 9);
    EXPECT_DOUBLE_EQ(view(*tab, 2)->nearValue(), 0.0);  // the other limiter untouched

    EXPECT_EQ(LensAdjustData::working().get(), limits(2, 5, 0, 9));  // nothing stored before a write
    AppDelegate::pulseWrite();
    // Positions 2 and 4 are stored as 1 and 3.
    EXPECT_EQ(LensAdjustData::working().get(), limits(1, 3, 0, 9));
}

// A mode change reaches the controller and the limiter's own view at once. It leaves the sliders
// and the other limiter alone, and the working settings change with the next write pulse.
TEST_F(FocusLimiterTabTest, TheSegmentRadioChangesTheModeAndTheViewOnly) {
    auto tab = showTab(limiterLens(10), limits(2, 5, 1, 7));
    radio(*tab, 2, "Segment")->click();
    EXPECT_EQ(tab->controller().focusLimit2Mode(), 2);
    EXPECT_TRUE(radio(*tab, 2, "Segment")->isChecked());
    EXPECT_FALSE(radio(*tab, 2, "Range")->isChecked());
    EXPECT_EQ(view(*tab, 2)->mode(), 2);
    EXPECT_EQ(view(*tab, 1)->mode(), 1);
    EXPECT_EQ(slider(*tab, 2, "Near")->value(), 2);
    EXPECT_EQ(LensAdjustData::working().get(), limits(2, 5, 1, 7));

    // Clicking the range radio that is already on leaves it on.
    radio(*tab, 1, "Range")->click();
    EXPECT_TRUE(radio(*tab, 1, "Range")->isChecked());
    EXPECT_EQ(tab->controller().focusLimit1Mode(), 1);

    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), limits(2, 5, 1, 7, 1, 2));
}

// Checks the two modes as assistive technology and the keyboard meet them: a pair of radio buttons
// with one Tab stop, where the arrow keys both move the focus and choose.
TEST_F(FocusLimiterTabTest, RangeAndSegmentAreOneChoiceHeardAsRadioButtonsAndMovedByUpAndDown) {
    auto tab = showTab(limiterLens(), limits(2, 8, 3, 7, 1, 2));
    struct Case {
        int limiter;
        const char* kind;
        const char* nameKey;
        bool checked;
    };
    for (const Case& c : {Case{1, "Range", "focusLimit1Range", true}, Case{1, "Segment", "focusLimit1Segment", false},
                          Case{2, "Range", "focusLimit2Range", false}, Case{2, "Segment", "focusLimit2Segment", true}}) {
        SCOPED_TRACE(c.nameKey);
        QAccessibleInterface* radioButton = QAccessible::queryAccessibleInterface(radio(*tab, c.limiter, c.kind));
        ASSERT_NE(radioButton, nullptr);
        EXPECT_EQ(radioButton->role(), QAccessible::RadioButton);
        EXPECT_EQ(radioButton->state().checked, c.checked);
        // The table texts may hold an ampersand that marks a shortcut letter. It is not part of
        // the spoken name, so it is removed before comparing.
        EXPECT_EQ(radioButton->text(QAccessible::Name), localized(c.nameKey).remove(QLatin1Char('&')));
    }
    // The slider takes its spoken name from the caption text, and its accessible value must be the
    // position shown, here 3 for a stored near limit of 2.
    QAccessibleInterface* near = QAccessible::queryAccessibleInterface(slider(*tab, 1, "Near"));
    EXPECT_EQ(near->role(), QAccessible::Slider);
    EXPECT_EQ(near->text(QAccessible::Name), localized("focusLimit1Short").remove(QLatin1Char('&')));
    ASSERT_NE(near->valueInterface(), nullptr);
    EXPECT_EQ(near->valueInterface()->currentValue().toInt(), slider(*tab, 1, "Near")->value());

    // From the keyboard: one Tab stop, the chosen mode; Up and Down choose as a click does.
    tab->activateWindow();
    // Key presses go to the application's focus widget, and there is none until a window of the
    // test is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    // The focus widget is looked up at each press, so a run of presses follows the focus as it
    // moves.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    // Starting on the slider and stepping back shows which radio button takes the Tab stop: the
    // chosen one, Range.
    slider(*tab, 1, "Near")->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(radio(*tab, 1, "Range")->hasFocus());
    struct Step {
        Qt::Key key;
        const char* chosen;
        int mode;
    };
    // Down and Up are each pressed twice to show that the choice stops at the ends of the pair and
    // does not wrap round.
    for (const Step& step : {Step{Qt::Key_Down, "Segment", 2}, Step{Qt::Key_Down, "Segment", 2},
                             Step{Qt::Key_Up, "Range", 1}, Step{Qt::Key_Up, "Range", 1}}) {
        SCOPED_TRACE(step.chosen);
        press(step.key);
        EXPECT_TRUE(radio(*tab, 1, step.chosen)->isChecked());
        EXPECT_TRUE(radio(*tab, 1, step.chosen)->hasFocus());
        EXPECT_EQ(tab->controller().focusLimit1Mode(), step.mode);
        EXPECT_EQ(view(*tab, 1)->mode(), step.mode);
    }
    // Range is chosen and focused here, and one Tab reaches the slider without stopping at
    // Segment.
    press(Qt::Key_Tab);
    EXPECT_TRUE(slider(*tab, 1, "Near")->hasFocus());
    // The second limiter's stop is its chosen mode, Segment.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_TRUE(radio(*tab, 2, "Segment")->hasFocus());
}

TEST_F(FocusLimiterTabTest, SwitchPicturesAndTitlesByTheSwitchType) {
    struct Case {
        int switchType;
        const char* picture1;
        const char* title1;
        const char* picture2;
        const char* title2;
    };
    // Type 1 puts the middle switch picture first. Types 0 and 2 give the same result, with the
    // bottom picture first and the other pair of titles.
    for (const Case& c : {Case{1, "MiddleFocusLimitSwitch", "focusLimitSwPos1TitleType1", "BottomFocusLimitSwitch",
                               "focusLimitSwPos2TitleType1"},
                          Case{0, "BottomFocusLimitSwitch", "focusLimitSwPos1TitleType0", "MiddleFocusLimitSwitch",
                               "focusLimitSwPos2TitleType0"},
                          Case{2, "BottomFocusLimitSwitch", "focusLimitSwPos1TitleType0", "MiddleFocusLimitSwitch",
                               "focusLimitSwPos2TitleType0"}}) {
        SCOPED_TRACE(c.switchType);
        LensBasicInfo lens = limiterLens();
        lens.focusLimitSwType = c.switchType;
        auto tab = showTab(lens, LensAdjustData{});
        QLabel* icon1 = child<QLabel>(*tab, "focusLimitIcon1");
        QLabel* icon2 = child<QLabel>(*tab, "focusLimitIcon2");
        EXPECT_EQ(icon1->property("pictureName").toString(), QString::fromLatin1(c.picture1));
        EXPECT_EQ(icon2->property("pictureName").toString(), QString::fromLatin1(c.picture2));
        EXPECT_FALSE(icon1->pixmap().isNull());  // the resource is there
        EXPECT_FALSE(icon2->pixmap().isNull());
        EXPECT_EQ(child<QLabel>(*tab, "focusLimitSwPos1Title")->text(), localized(c.title1));
        EXPECT_EQ(child<QLabel>(*tab, "focusLimitSwPos2Title")->text(), localized(c.title2));
        // Guards the two title checks above: if a key were missing from the table and came back as
        // its own text, those would still match.
        EXPECT_NE(localized(c.title1), QString::fromLatin1(c.title1));
    }
}

TEST_F(FocusLimiterTabTest, TheDownloadedPictureReachesBothViewsAndWithoutOneTheControlsStillWork) {
    {
        // The block ends the first tab's life before the stored picture is reset, so the second
        // tab starts without one.
        QImage picture(392, 45, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        StartupResults::setDownloadedFocusLimitImage(picture);
        auto tab = showTab(limiterLens(), LensAdjustData{});
        EXPECT_EQ(view(*tab, 1)->focusIndicatorImage(), picture);
        EXPECT_EQ(view(*tab, 2)->focusIndicatorImage(), picture);
    }
    StartupResults::reset();
    auto tab = showTab(limiterLens(), limits(2, 5, 0, 9));
    EXPECT_FALSE(view(*tab, 1)->hasFocusIndicatorImage());
    EXPECT_FALSE(view(*tab, 2)->hasFocusIndicatorImage());
    // The far slider is at 6, so the request for 9 ends at 5. The correction does not depend on
    // the picture.
    slider(*tab, 1, "Near")->setValue(9);
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), 5);
    radio(*tab, 1, "Segment")->click();
    EXPECT_EQ(view(*tab, 1)->mode(), 2);
}

// With fewer than two positions the divisor N - 1 is zero or negative: 0 for a count of 1, -4 for
// -3. The views must still get 0 and 1.
TEST_F(FocusLimiterTabTest, DivideCountsBelowTwoGiveTheViewsDefinedFractions) {
    for (int divideCount : {1, 0, -3}) {
        SCOPED_TRACE(divideCount);
        auto tab = showTab(limiterLens(divideCount), limits(0, 0, 0, 0));
        for (int n : {1, 2}) {
            EXPECT_EQ(view(*tab, n)->nearValue(), 0.0);
            EXPECT_EQ(view(*tab, n)->farValue(), 1.0);
        }
        // Moving the slider runs the fraction again from the widget's side, where a division by
        // zero would give a value that is not finite.
        slider(*tab, 1, "Far")->setValue(1);
        EXPECT_TRUE(std::isfinite(view(*tab, 1)->farValue()));
        EXPECT_EQ(view(*tab, 1)->farValue(), 1.0);
    }
}

TEST_F(FocusLimiterTabTest, ALimiterShownOffComesBackWhenTheLensGainsIt) {
    LensBasicInfo lens = limiterLens(10, 1);
    auto tab = showTab(lens, limits(2, 5, 3, 6));
    expectOff(*tab, 2);

    lens.focusLimitCount = 2;  // e.g. after a lens firmware update
    // Replacing the shared lens does not by itself tell the tab. The control pulse does, and the
    // stored 3 and 6 then appear as positions 4 and 7, unharmed by having been shown off.
    LensBasicInfo::setShared(lens);
    AppDelegate::pulseControl();
    EXPECT_TRUE(slider(*tab, 2, "Near")->isEnabled());
    EXPECT_EQ(slider(*tab, 2, "Near")->value(), 4);
    EXPECT_EQ(slider(*tab, 2, "Far")->value(), 7);
}

// Mode 0 counts as range on the screen and in the controller, and the next write stores it as 1.
// The limits and the other limiter's mode 2 pass through unchanged.
TEST_F(FocusLimiterTabTest, ModeZeroInTheSettingsIsShownAndStoredAsRange) {
    auto tab = showTab(limiterLens(10), limits(2, 5, 3, 6, 0, 2));
    EXPECT_TRUE(radio(*tab, 1, "Range")->isChecked());
    EXPECT_TRUE(slider(*tab, 1, "Near")->isEnabled());
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), 3);
    EXPECT_EQ(tab->controller().focusLimit1Mode(), 1);
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), limits(2, 5, 3, 6, 1, 2));
}

TEST_F(FocusLimiterTabTest, OnlyTheShownTabHearsThePulsesWithOneRegistrationPerFlag) {
    auto tab = showTab(limiterLens(10), limits(2, 5, 0, 9));
    EXPECT_EQ(delegate_.write.observerCount(), 1u);
    EXPECT_EQ(delegate_.control.observerCount(), 1u);
    tab->hide();
    EXPECT_EQ(delegate_.write.observerCount(), 0u);
    EXPECT_EQ(delegate_.control.observerCount(), 0u);

    // Hidden: a control pulse changes nothing, a write pulse stores nothing.
    LensAdjustData::working().set(limits(4, 8, 0, 9));
    AppDelegate::pulseControl();
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), 3);
    // If the hidden tab still heard the write pulse, this move would store a near limit of 0.
    slider(*tab, 1, "Near")->setValue(1);
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), limits(4, 8, 0, 9));

    // Showing reads the settings again: near becomes 4 + 1 = 5, and the move to 1 made while
    // hidden is dropped.
    tab->show();  // catches up
    EXPECT_EQ(slider(*tab, 1, "Near")->value(), 5);
    EXPECT_EQ(delegate_.write.observerCount(), 1u);
    EXPECT_EQ(delegate_.control.observerCount(), 1u);

    // The flag going back to false, or set false alone, does nothing.
    slider(*tab, 1, "Near")->setValue(1);
    delegate_.write.set(false);
    EXPECT_EQ(LensAdjustData::working().get(), limits(4, 8, 0, 9));
}

TEST_F(FocusLimiterTabTest, DestructionLeavesNoObserverBehind) {
    auto tab = showTab(limiterLens(10), LensAdjustData{});
    // The tab has not been hidden first, so destruction itself has to remove both observers.
    tab.reset();  // destroyed while shown
    EXPECT_EQ(delegate_.write.observerCount(), 0u);
    EXPECT_EQ(delegate_.control.observerCount(), 0u);
    // The pulses reach nothing: a live tab would store its sliders' ends.
    LensAdjustData::working().set(limits(4, 8, 0, 9));
    AppDelegate::pulseControl();
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), limits(4, 8, 0, 9));
}

}  // namespace
}  // namespace varnix
