#pragma once

#include <optional>

namespace varnix {

// The device that receives a firmware update.
enum class FwUpdateTarget : int { lens = 0, adapter = 1 };

// Stages of the update window, in the order a successful update passes them.
enum class FwUpdateState : int {
    connecting = 0,
    reachable = 1,
    downloadStart = 2,
    downloadComplete = 3,
    decodeStart = 4,
    decodeComplete = 5,
    sendStart = 6,
    sendComplete = 7,
};

// The one outcome of an update. The raw values appear in logs; the last three
// are negative and there is no -2.
enum class FwErrorCode : int {
    success = 0,
    sendFileError = 1,
    networkError = 2,
    downloadError = 3,
    sendError = 4,
    usbError = 5,
    lensResetError = 6,
    versionError = 7,
    decodeInputError = -1,
    formatError = -3,
    crcError = -4,
};

std::optional<FwUpdateTarget> fwUpdateTargetFromRaw(int raw);
std::optional<FwUpdateState> fwUpdateStateFromRaw(int raw);
std::optional<FwErrorCode> fwErrorCodeFromRaw(int raw);

constexpr int raw(FwUpdateTarget v) { return static_cast<int>(v); }
constexpr int raw(FwUpdateState v) { return static_cast<int>(v); }
constexpr int raw(FwErrorCode v) { return static_cast<int>(v); }

// The opener of an update window hears the outcome here, once, on the main queue.
class UpdateResultDelegate {
public:
    virtual ~UpdateResultDelegate() = default;
    virtual void updateFinished(FwErrorCode code) = 0;
};

}  // namespace varnix
