/*
 * Turns the comparison of two version records, and then each alert answer, into the next state
 * requested of the worker thread. Acceptance runs from the confirm alert through the caution alert
 * to the update window, whose outcome comes back through updateFinished. A refusal goes on to the
 * lens mount check, while a processing error marked on the worker sends an answer to portReopen
 * instead.
 */
#include "shell/adapter_update_offer.h"

#include <string>

#include "device/device_info.h"
#include "firmware/firmware_version.h"
#include "platform/debug_log.h"

namespace varnix {

AdapterUpdateOffer::AdapterUpdateOffer(Services services) : services_(std::move(services)) {}

void AdapterUpdateOffer::adapterRecordTaken() {
    if (isAdapterFwUpdate()) {
        // Requested before the alert, because showDialog acts on the answer before it returns: a
        // request made afterwards would follow, and could override, the one the answer made.
        request(ApplicationState::idle);
        services_.showDialog(DialogId::dialogUpdateAdapterConfirm);
    } else {
        request(ApplicationState::lensMountCheck);
    }
}

bool AdapterUpdateOffer::isAdapterFwUpdate() const {
    const std::string server = AdapterModelsInfo::shared().fwVersion;
    const std::string adapter = AdapterBasicInfo::shared().fwVersion;
    // A record that is empty or of another length gives no offer.
    if (server.size() != firmwareVersionBytes || adapter.size() != firmwareVersionBytes) {
        return false;
    }
    if (adapter.compare(0, 2, "ff") == 0) {
        return true;  // an unprogrammed adapter, in any state
    }
    // An older version counts only while the worker is in adapterInfo; the "ff" case above is
    // decided before this test.
    if (services_.worker->appState() != ApplicationState::adapterInfo) {
        return false;
    }
    return isFirmwareVersionOlder(adapter, server);
}

void AdapterUpdateOffer::startAdapterFwUpdate(FwUpdateTarget target) {
    // Any other target ends like a refusal, and no window opens.
    if (target != FwUpdateTarget::adapter) {
        cancelAdapterFwUpdate();
        return;
    }
    request(ApplicationState::firmwareUpdate);
    services_.openUpdateWindow();
}

void AdapterUpdateOffer::cancelAdapterFwUpdate() { request(ApplicationState::lensMountCheck); }

void AdapterUpdateOffer::updateFinished(FwErrorCode code) {
    const DialogId alert = updateResultAlert(code);
    if (updateResultIsLoggedByCode(code)) {
        errorLog(logCategoryInit, "Update Error Code : " + std::to_string(raw(code)));
    }
    // Marked and requested before the alert is queued: its answer, on another
    // thread, reads the mark and requests the next state after this one.
    if (code == FwErrorCode::usbError) {
        // linkSound() reads this mark when the result alert is answered, so usbError leads to
        // portReopen.
        services_.worker->setProcessingErr(ProcessingErrorType::adapterConnectError);
    }
    request(ApplicationState::idle);
    services_.showDialogAsync(alert);
}

bool AdapterUpdateOffer::answersTo(DialogId id) {
    return id == DialogId::dialogUpdateAdapterConfirm || id == DialogId::dialogUpdateAdapterCaution ||
           isUpdateResultAlert(id);
}

void AdapterUpdateOffer::answeredYes(DialogId id) {
    switch (id) {
        case DialogId::dialogUpdateAdapterConfirm:
            // Tested at each answer, since the worker's error mark can change while an alert
            // stands open.
            if (linkSound()) {
                services_.showDialog(DialogId::dialogUpdateAdapterCaution);
            } else {
                services_.showAdapterConnectError();
                request(ApplicationState::portReopen);
            }
            return;
        case DialogId::dialogUpdateAdapterCaution:
            if (linkSound()) {
                startAdapterFwUpdate(FwUpdateTarget::adapter);
            } else {
                services_.showAdapterConnectError();
                request(ApplicationState::portReopen);
            }
            return;
        default:
            // answeredNo ignores result alerts, so the sequence continues after them only through
            // this branch.
            if (isUpdateResultAlert(id)) {
                request(linkSound() ? ApplicationState::lensMountCheck : ApplicationState::portReopen);
            }
            return;
    }
}

void AdapterUpdateOffer::answeredNo(DialogId id) {
    switch (id) {
        case DialogId::dialogUpdateAdapterConfirm:
        case DialogId::dialogUpdateAdapterCaution:
            // Unlike the Yes path, a refusal reopens the port without showing the connection error
            // first.
            if (linkSound()) {
                cancelAdapterFwUpdate();
            } else {
                request(ApplicationState::portReopen);
            }
            return;
        default:
            return;
    }
}

}  // namespace varnix
