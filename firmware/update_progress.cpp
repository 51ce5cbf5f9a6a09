/*
 * Maps the steps of a firmware update onto one bar from 0 to 100 and supplies the matching percent
 * and state texts. Entering a state gives a fixed value, while download, decryption and sending
 * fractions are stretched over their own bands, so a half-finished download shows 5 + 35 * 0.5 =
 * 22.5. Fractions are not clamped, so callers keep them within 0 to 1.
 */
#include "firmware/update_progress.h"

#include <algorithm>
#include <cmath>

namespace varnix {

using B = UpdateProgressBands;

double progressForState(FwUpdateState state) {
    switch (state) {
        case FwUpdateState::connecting: return B::percentConnectStart;
        case FwUpdateState::reachable: return B::percentConnectFinish;
        case FwUpdateState::downloadStart: return B::percentDownloadStart;
        case FwUpdateState::downloadComplete: return B::percentDownloadFinish;
        case FwUpdateState::decodeStart: return B::percentDecodeStart;
        case FwUpdateState::decodeComplete: return B::percentDecodeFinish;
        case FwUpdateState::sendStart: return B::percentFwSendStart;
        case FwUpdateState::sendComplete: return B::percentFwSendFinish;
    }
    return B::percentConnectStart;
}

double downloadProgress(double fraction) {
    return B::percentDownloadStart + (B::percentDownloadFinish - B::percentDownloadStart) * fraction;
}

double decodeProgress(double fraction) {
    return B::percentDecodeStart + (B::percentDecodeFinish - B::percentDecodeStart) * fraction;
}

double sendProgress(double fraction, int part, int partCount, bool isReset) {
    // A count of 0 is taken as 1, which keeps the divisions below from dividing by zero.
    const double n = static_cast<double>(std::max(partCount, 1));
    const double band = B::percentFwSendFinish - B::percentFwSendStart;
    double waitReset = B::percentWaitReset;
    // With 3 parts the share is (50 - 15) / 3, about 11.67, so part 2 half sent stands at 72.5.
    // With 20 parts it would be -2.5, so it becomes 0 and each reset step shrinks to 2.5.
    double share = (band - waitReset * n) / n;
    if (share < 0) {
        share = 0;
        waitReset = band / n;
    }
    const double base = static_cast<double>(part - 1) * (share + waitReset) + B::percentFwSendStart;
    double value = base + share * fraction;
    if (isReset) value += waitReset;
    return value;
}

std::string percentText(double value) {
    // Converting NaN or an infinity to an integer is undefined, so they are caught first.
    if (!std::isfinite(value)) return "0%";
    return std::to_string(static_cast<long long>(std::trunc(value))) + "%";
}

std::optional<std::string_view> stateTextKey(FwUpdateState state) {
    switch (state) {
        case FwUpdateState::connecting: return "updateStateConnecting";
        case FwUpdateState::downloadStart: return "updateStateDownloading";
        case FwUpdateState::decodeStart: return "updateStateDecoding";
        case FwUpdateState::sendStart: return "updateStateSending";
        default: return std::nullopt;
    }
}

}  // namespace varnix
