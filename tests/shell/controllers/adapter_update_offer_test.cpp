// The adapter update offer: the version rule that makes the offer, and the
// update window's outcome shown as its result alert, after whose answer the
// connection sequence goes on (through the entry point, with scripted answers).

#include "shell/adapter_update_offer.h"

#include <gtest/gtest.h>

#include "startup_fixture.h"

namespace varnix::startup_test {
namespace {

using D = DialogId;

class AdapterUpdateOfferTest : public StartupFixture {};

TEST_F(AdapterUpdateOfferTest, UpdateIsOfferedAsTheVersionRulesSay) {
    struct Case {
        const char* adapter;
        const char* server;
        AS threadState;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"ff12", "0001", AS::adapterInfo, true},
        {"ff12", "0001", AS::adapterInfoAfterReopen, true},
        {"ffff", "zzzz", AS::lensMountCheck, true},
        {"0102", "0201", AS::adapterInfo, true},
        {"0102", "0201", AS::adapterInfoAfterReopen, false},
        {"0201", "0299", AS::adapterInfo, false},
        {"0201", "0102", AS::adapterInfo, false},
        {"0102", "", AS::adapterInfo, false},
        {"0102", "02010", AS::adapterInfo, false},
        {"ff12", "02010", AS::adapterInfo, false},
        {"0102", "x201", AS::adapterInfo, false},
        {"x102", "0201", AS::adapterInfo, false},
        {"0102", "\xc3\xa9" "01", AS::adapterInfo, false},  // four bytes, three characters
        {"0102", "+201", AS::adapterInfo, true},               // "+2" reads as the number 2
    };
    auto controller = makeController();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " / " + c.server);
        AdapterBasicInfo adapter;
        adapter.fwVersion = c.adapter;
        AdapterBasicInfo::setShared(adapter);
        AdapterModelsInfo::setShared({"date", c.server, "KEY"});
        worker->currentState = c.threadState;
        EXPECT_EQ(controller->updateOffer().isAdapterFwUpdate(), c.offered);
    }
}

TEST_F(AdapterUpdateOfferTest, TheUpdateResultIsShownAndTheSequenceGoesOn) {
    struct Case {
        FwErrorCode code;
        D alert;
        bool logged;
        AS afterAnswer;
    };
    const std::vector<Case> cases = {
        {FwErrorCode::success, D::dialogUpdateComplete, false, AS::lensMountCheck},
        {FwErrorCode::networkError, D::dialogUpdateErrorNetwork, false, AS::lensMountCheck},
        {FwErrorCode::downloadError, D::dialogUpdateErrorDownload, false, AS::lensMountCheck},
        {FwErrorCode::decodeInputError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::formatError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::crcError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::sendError, D::dialogUpdateErrorSend, false, AS::lensMountCheck},
        {FwErrorCode::usbError, D::dialogUpdateErrorSend, false, AS::portReopen},
        {FwErrorCode::sendFileError, D::dialogUpdateError, true, AS::lensMountCheck},
        {FwErrorCode::lensResetError, D::dialogUpdateError, true, AS::lensMountCheck},
        {FwErrorCode::versionError, D::dialogUpdateError, true, AS::lensMountCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(raw(c.code));
        auto controller = makeController();
        worker->clear();
        worker->processingError = ProcessingErrorType::none;
        alerts.clear();
        log.clear();
        controller->updateFinished(c.code);
        EXPECT_EQ(worker->requests(), std::vector<AS>{AS::idle});  // the main thread is not held
        ASSERT_TRUE(testsupport::pumpUntil([&] { return worker->requests().size() == 2; }));
        EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::idle, c.afterAnswer}));
        EXPECT_EQ(alerts.shown(), std::vector<D>{c.alert});
        const std::string line = "[Init] Update Error Code : " + std::to_string(raw(c.code));
        EXPECT_EQ(log.count(line), c.logged ? 1u : 0u);
        EXPECT_EQ(worker->processingError.load(), c.code == FwErrorCode::usbError
                                                      ? ProcessingErrorType::adapterConnectError
                                                      : ProcessingErrorType::none);
    }
}

}  // namespace
}  // namespace varnix::startup_test
