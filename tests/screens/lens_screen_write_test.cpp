// Write and factory reset from the lens screen's buttons, over the real USB
// worker thread and the simulated adapter, with the real progress panel.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "device/lens_adjust_data.h"
#include "device/comm_data_format.h"
#include "device/usb_serial_interface.h"
#include "lens_screen_test_support.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "screens/lens_screen_widget.h"
#include "shell/main_queue_binding.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/usb_thread_road.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using AS = ApplicationState;
using sim::Bytes;
using testsupport::fastTiming;
using testsupport::ScreenRoadDelegate;
using testsupport::waitUntil;
using testsupport::pumpUntil;

// An upper limit for the waits, not a delay: they end as soon as their condition holds.
constexpr auto kLimit = 10s;
// Function bytes by which the tests pick the write and read requests out of the packets the
// simulated adapter received.
constexpr std::uint8_t setAdjData = 0xFB;
constexpr std::uint8_t getAdjData = 0xFC;


// The payload the worker thread sends for these settings to the connected lens.
Bytes payloadFor(const LensAdjustData& settings) {
    CommDataFormat packet;
    packet.fromLensAdjustData(settings);
    return packet.data;
}

class LensScreenWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        sim_.setLensMounted(true);
        // The device search is pointed at the simulated folders before any test starts the worker
        // thread.
        UsbSerialInterface::shared().setDeviceRoots(sim_.sysfsRoot(), sim_.devRoot());
    }

    void TearDown() override {
        // The recorder and the widget go first because both use the thread. Only then is the
        // worker asked to end and joined, and the global queue is given time to finish, while the
        // members are still alive.
        alerts_.reset();
        widget_.reset();
        if (thread_.isExecuting()) {
            thread_.setAppNewState(AS::terminate);
            EXPECT_TRUE(waitUntil([&] { return !thread_.isExecuting(); }, kLimit));
        }
        thread_.join();
        platform::globalQueue().waitIdle(5s);
    }

    // The start-up screen's road up to the hand-over, then the lens screen's first showing.
    void connectLens(std::uint8_t featureFlags = 0x0F) {
        Bytes lens = sim::SimulatedAdapter::defaultLensBasicInfo();
        // Byte 51 of the lens information holds the feature flags. The default 0x0F sets the four
        // low bits, and 0x07 clears 0x08, the bit of the KX mode.
        lens[51] = featureFlags;
        sim_.setLensBasicInfo(lens);
        thread_.setDelegate(road_);
        thread_.start();
        ASSERT_TRUE(road_->waitForReport(AS::lensInfo, kLimit));
        // The report can come before the worker has finished the step, so the next request waits
        // until it is idle.
        ASSERT_TRUE(waitUntil([&] { return thread_.appState() == AS::idle; }, kLimit));
        thread_.setAppNewState(AS::adjustDataRead);
        ASSERT_TRUE(road_->waitForReport(AS::adjustDataRead, kLimit));
        ASSERT_TRUE(road_->waitForReport(AS::lensInfoReread, kLimit));

        widget_ = std::make_unique<LensScreenWidget>(
            LensScreenController::make(thread_, nullptr, [this](int code) { exitCodes_.push_back(code); }),
            testsupport::blankLensTabs());
        widget_->show();
        ASSERT_TRUE(pumpUntil([&] { return thread_.appNewState() == AS::lensInfo; }));
        // The recorder starts after the first showing, so the alert totals in the tests count only
        // what the buttons cause.
        alerts_.emplace(thread_, widget_->controller());
    }

    // Presses the button and waits for the command's end: the result alert answered and
    // the next request made. Returns the progress panel's title ("" when none ran).
    QString press(const char* button, std::size_t alertsAfter) {
        QString panelTitle;
        QTimer watch;  // notes the panel's title while it runs (its modal run serves the timer)
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
                panelTitle = modal->windowTitle();
            }
        });
        watch.start();
        widget_->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        EXPECT_TRUE(pumpUntil([&] {
            return alerts_->shown().size() >= alertsAfter && thread_.appNewState() == AS::lensInfo;
        }, kLimit));
        return panelTitle;
    }

    std::size_t packetsOf(std::uint8_t function) const {
        std::size_t n = 0;
        for (const auto& item : sim_.received()) {
            if (item.kind == sim::ReceivedItem::Kind::packet && item.function == function) ++n;
        }
        return n;
    }

    // Each match replaces the one before, so the last one remains. The result is empty if no such
    // packet came.
    std::optional<std::chrono::steady_clock::time_point> lastReceived(std::uint8_t function) const {
        std::optional<std::chrono::steady_clock::time_point> at;
        for (const auto& item : sim_.received()) {
            if (item.kind == sim::ReceivedItem::Kind::packet && item.function == function) at = item.receivedAt;
        }
        return at;
    }

    // Members are built from top to bottom and destroyed in reverse. The timing override therefore
    // covers the whole life of the others, and the thread goes before the adapter and the
    // delegate.
    platform::ScopedTiming timing_{fastTiming()};
    ScopedMainQueueOnQt mainQueueOnQt_;
    AppDelegate delegate_;
    sim::SimulatedAdapter sim_;
    UsbSerialThread thread_;
    std::shared_ptr<ScreenRoadDelegate> road_ =
        std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::screens, thread_);
    std::vector<int> exitCodes_;
    std::unique_ptr<LensScreenWidget> widget_;
    std::optional<testsupport::AlertRecorder> alerts_;
};

// Starts from the current working settings, so fields not named here keep what was there before.
// The offsets include a positive and a negative value.
LensAdjustData editedSettings() {
    LensAdjustData edited = LensAdjustData::working().get();
    edited.fullTimeManual = 3;
    edited.kxMode = 3;
    edited.focusZoomClose[0] = 5;
    edited.focusZoomInfinite[2] = -7;
    return edited;
}

struct ReadBackCase {
    const char* name;
    std::uint8_t featureFlags;
    // What the lens answers to Get Adj Data, from what it was sent; none: what it stored.
    std::function<std::optional<Bytes>(Bytes sent)> readBack;
    DialogId result;
};

// Lets GoogleTest print the name of the case, where it would otherwise print the bytes of the
// struct.
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class LensScreenWriteResultTest : public LensScreenWriteTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(LensScreenWriteResultTest, WriteConfirmedRunsThePanelAndJudgesTheReadBack) {
    const ReadBackCase& c = GetParam();
    // An ASSERT inside connectLens leaves only that function. This wrapper stops the test as well,
    // before it uses a widget that was not made.
    ASSERT_NO_FATAL_FAILURE(connectLens(c.featureFlags));
    const LensAdjustData edited = editedSettings();
    LensAdjustData::working().set(edited);
    // With no value the adapter answers with what it stored. A value replaces only the answer, so
    // the stored settings can still be checked against the edited ones below.
    sim_.setAdjustReadBack(c.readBack(payloadFor(edited)));

    // Two alerts: the caution before the write and the result after it.
    const QString panelTitle = press("btnApplySettings", 2);

    EXPECT_EQ(alerts_->ids(), (std::vector<DialogId>{DialogId::dialogCustomizeCaution, c.result}));
    EXPECT_EQ(panelTitle, localized("dialogSetAdjustDataTitle"));
    EXPECT_EQ(sim_.adjustData(), payloadFor(edited));
    EXPECT_EQ(packetsOf(setAdjData), 1u);
    // The read-back replaces nothing.
    EXPECT_EQ(LensAdjustData::working().get(), edited);
    EXPECT_TRUE(widget_->controller()->isConnectView());
    EXPECT_FALSE(widget_->controller()->flgWriteDefault());
    // The result alert comes no earlier than the panel's pause after the read-back.
    const auto readBackAt = lastReceived(getAdjData);
    ASSERT_TRUE(readBackAt.has_value());
    // The time is taken when the adapter received the read request, and the alert must follow by
    // at least the pause for which the panel stays up.
    EXPECT_GE(alerts_->shown().back().at - *readBackAt, fastTiming().progressPanelHidePause);
    // The request must still be the write while the result is shown. It returns to lensInfo only
    // after the alert.
    EXPECT_EQ(alerts_->shown().back().requested, AS::adjustDataWrite);
}

INSTANTIATE_TEST_SUITE_P(
    ReadBacks, LensScreenWriteResultTest,
    ::testing::Values(
        ReadBackCase{"Equal", 0x0F, [](Bytes) { return std::nullopt; }, DialogId::dialogSetAdjustDataComplete},
        ReadBackCase{"ShortReply", 0x0F, [](Bytes sent) { return Bytes(sent.begin(), sent.end() - 1); },
                     DialogId::dialogSetAdjustError},
        ReadBackCase{"SupportedValueDiffers", 0x0F,
                     [](Bytes sent) {
                         // The cast wraps 255 to 0, so the byte differs from the sent one whatever
                         // its value.
                         sent[11] = static_cast<std::uint8_t>(sent[11] + 1);  // close offset, zoom 0
                         return std::optional<Bytes>(sent);
                     },
                     DialogId::dialogSetAdjustError},
        ReadBackCase{"UnsupportedValueDiffers", 0x07,  // a lens without the KX mode
                     [](Bytes sent) {
                         // Also differs in every case: 1 becomes 2, and any other value becomes 1.
                         // The lens lacks this feature, so the difference must not count and the
                         // result is still success.
                         sent[1] = sent[1] == 1 ? 2 : 1;
                         return std::optional<Bytes>(sent);
                     },
                     DialogId::dialogSetAdjustDataComplete}),
    [](const ::testing::TestParamInfo<ReadBackCase>& param) { return std::string(param.param.name); });

TEST_F(LensScreenWriteTest, CancelLeavesTheEditedValuesAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(connectLens());
    const LensAdjustData edited = editedSettings();
    LensAdjustData::working().set(edited);
    // Declines by the general switch first. The second press declines by the id of its alert, with
    // the switch turned off again.
    alerts_->setNegative(true);

    const QString panelTitle = press("btnApplySettings", 1);
    EXPECT_TRUE(panelTitle.isEmpty());
    alerts_->setNegative(false);
    const QString factoryPanel = [&] {
        alerts_->setNegativeFor(DialogId::dialogInitializeCaution);
        // The running total is 2 here, because the declined write has already given one alert.
        return press("btnRestoreFactory", 2);
    }();
    EXPECT_TRUE(factoryPanel.isEmpty());

    EXPECT_EQ(alerts_->ids(),
              (std::vector<DialogId>{DialogId::dialogCustomizeCaution, DialogId::dialogInitializeCaution}));
    EXPECT_EQ(LensAdjustData::working().get(), edited);
    // Not a single write request may have reached the adapter after two declined cautions.
    EXPECT_EQ(packetsOf(setAdjData), 0u);
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
}

TEST_F(LensScreenWriteTest, FactoryVariantsAfterAFactoryResetAndTheWriteVariantsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(connectLens());
    LensAdjustData factory = LensAdjustData::factoryDefault().get();
    // Chosen to differ from the edited settings, for example 1 against 3 for the first two fields,
    // so a mix-up of the two sets cannot pass the comparisons below.
    factory.fullTimeManual = 1;
    factory.kxMode = 1;
    factory.focusZoomCenter[3] = -4;
    LensAdjustData::factoryDefault().set(factory);
    LensAdjustData::working().set(editedSettings());

    // The tab sees the factory values before anything goes to the lens.
    testsupport::PulseCounter pulses(delegate_);
    // Keeps, for each control pulse, the working settings and the number of write packets at that
    // moment. The later check for zero packets proves that the pulse came before the write.
    std::vector<std::pair<LensAdjustData, std::size_t>> atControlPulse;
    pulses.onControl = [&] { atControlPulse.emplace_back(LensAdjustData::working().get(), packetsOf(setAdjData)); };

    // A factory reset whose read-back is short fails, and keeps the factory values.
    sim_.setAdjustReadBack(Bytes(20, 0));
    EXPECT_EQ(press("btnRestoreFactory", 2), localized("dialogSetDefaultDataTitle"));
    // A fatal check, because the next line reads the first element.
    ASSERT_EQ(atControlPulse.size(), 1u);
    EXPECT_EQ(atControlPulse[0], std::make_pair(factory, std::size_t{0}));
    EXPECT_EQ(LensAdjustData::working().get(), factory);
    EXPECT_EQ(sim_.adjustData(), payloadFor(factory));

    // The next write uses the write variants again.
    sim_.setAdjustReadBack(std::nullopt);
    // Built on the working settings, which now hold the factory values, so the centre offset of -4
    // stays while the other fields change.
    const LensAdjustData edited = editedSettings();
    LensAdjustData::working().set(edited);
    EXPECT_EQ(press("btnApplySettings", 4), localized("dialogSetAdjustDataTitle"));

    // And a factory reset that the lens confirms.
    EXPECT_EQ(press("btnRestoreFactory", 6), localized("dialogSetDefaultDataTitle"));

    EXPECT_EQ(alerts_->ids(),
              (std::vector<DialogId>{DialogId::dialogInitializeCaution, DialogId::dialogSetDefaultError,
                                     DialogId::dialogCustomizeCaution, DialogId::dialogSetAdjustDataComplete,
                                     DialogId::dialogInitializeCaution, DialogId::dialogSetDefaultDataComplete}));
    EXPECT_EQ(sim_.adjustData(), payloadFor(factory));
    // One write packet for each of the three confirmed commands, so the failed read-back did not
    // cause a second attempt.
    EXPECT_EQ(packetsOf(setAdjData), 3u);
    // Only the two factory resets pulse the control flag. The write between them takes its values
    // from the working settings and does not.
    EXPECT_EQ(pulses.controls, 2);
}

}  // namespace
}  // namespace varnix
