// A class without widgets: the start-up screen's offer of a newer adapter
// firmware. Once the adapter's record is taken it asks (confirm, then caution)
// and, accepted, opens the update window; the window's outcome ends in a result
// alert whose answer lets the connection sequence go on.
//
// Threads: adapterRecordTaken and the confirm and caution answers on the
// download's callback thread that read the record (an alert there holds that
// thread until it is answered); the window opens on the main queue;
// updateFinished on the main thread; the result alert's answer on a
// global-queue thread. The offer keeps no state of its own: it decides on
// the shared records and the worker thread's state.
#pragma once

#include <functional>
#include <memory>

#include "firmware/fw_update_types.h"
#include "shell/dialog_id.h"
#include "shell/startup_worker_thread.h"

namespace varnix {

class AdapterUpdateOffer {
public:
    struct Services {
        std::shared_ptr<StartupWorkerThread> worker;
        // Shows the alert and acts on its answer before returning (any thread).
        std::function<void(DialogId)> showDialog;
        // The adapter's connection error, worded and answered as the connection sequence's.
        std::function<void()> showAdapterConnectError;
        // Shows the alert and returns; the answer is acted on by a global-queue thread.
        std::function<void(DialogId)> showDialogAsync;
        // Queues the opening of the adapter's update window on the main thread,
        // with the server's version and key as they are then.
        std::function<void()> openUpdateWindow;
    };

    explicit AdapterUpdateOffer(Services services);

    // AdapterModelsInfo::shared() holds the new record: the offer when the
    // adapter's firmware is older, otherwise on to the lens's mount check.
    void adapterRecordTaken();

    // The version rule between AdapterModelsInfo::shared() and AdapterBasicInfo::shared().
    bool isAdapterFwUpdate() const;
    void startAdapterFwUpdate(FwUpdateTarget target);
    void cancelAdapterFwUpdate();
    // The update window's outcome (main thread): logged, the result alert queued.
    void updateFinished(FwErrorCode code);

    // True for the alerts whose answers are this offer's: confirm, caution, results.
    static bool answersTo(DialogId id);
    void answeredYes(DialogId id);
    void answeredNo(DialogId id);

private:
    void request(ApplicationState state) { services_.worker->setAppNewState(state); }
    bool linkSound() const { return services_.worker->processingErr() == ProcessingErrorType::none; }

    Services services_;
};

}  // namespace varnix
