#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "firmware/fw_update_types.h"

namespace varnix {

// The update window's one scale from 0 to 100: connecting 0-5, downloading
// 5-40, decrypting 40-50, sending 50-100, where every firmware part gets an
// equal share of the sending band plus a fixed step for its device reset.
struct UpdateProgressBands {
    static constexpr double percentConnectStart = 0;
    static constexpr double percentConnectFinish = 5;
    static constexpr double percentDownloadStart = 5;
    static constexpr double percentDownloadFinish = 40;
    static constexpr double percentDecodeStart = 40;
    static constexpr double percentDecodeFinish = 50;
    static constexpr double percentFwSendStart = 50;
    static constexpr double percentFwSendFinish = 100;
    static constexpr double percentWaitReset = 5;
};

// The bar value that entering `state` writes.
double progressForState(FwUpdateState state);
// Download fraction x (0..1) on the downloading band.
double downloadProgress(double fraction);
// Decryption fraction x (0..1) on the decrypting band.
double decodeProgress(double fraction);
// Progress p of part `part` (counted from 1) of `partCount`; `isReset` once the
// device is back from that part's reset. Never moves the bar backwards: with
// more than ten parts the reset steps shrink so that the part shares stay at 0
// and the last reset still ends at 100.
double sendProgress(double fraction, int part, int partCount, bool isReset);

// "39%" for 39.99: the whole part, cut toward zero.
std::string percentText(double value);

// Localisation key of a state's text; none for the states that keep the text shown.
std::optional<std::string_view> stateTextKey(FwUpdateState state);

inline constexpr std::string_view updateTitleKey = "updateTitle";

}  // namespace varnix
