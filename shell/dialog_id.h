#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "firmware/fw_update_types.h"

namespace varnix {

// The 32 alerts of the program. The enumerator value is the alert's index; its
// raw value is the text dialogIdRawValue gives.
enum class DialogId : int {
    dialogCustomizeCaution = 0,
    dialogInitializeCaution = 1,
    dialogSetAdjustDataComplete = 2,
    dialogSetDefaultDataComplete = 3,
    dialogUpdateAdapterConfirm = 4,
    dialogUpdateAdapterCaution = 5,
    dialogUpdateLensConfirm = 6,
    dialogUpdateLensCaution = 7,
    dialogUpdateLensLatest = 8,
    dialogUpdateComplete = 9,
    dialogUserInformation = 10,
    dialogAdapterConnectError = 11,
    dialogLensDisconnectedError = 12,
    dialogNetworkConnectError = 13,
    dialogOverCurrentError = 14,
    dialogLensConnectError = 15,
    dialogGetModelInfoError = 16,
    dialogGetAdjustError = 17,
    dialogSetAdjustError = 18,
    dialogSetDefaultError = 19,
    dialogSaveAdjustError = 20,
    dialogLoadAdjustError = 21,
    dialogLoadAdjustErrorFormat = 22,
    dialogLoadAdjustErrorModel = 23,
    dialogLoadAdjustErrorValue = 24,
    dialogUpdateError = 25,
    dialogUpdateErrorNetwork = 26,
    dialogUpdateErrorDownload = 27,
    dialogUpdateErrorDecode = 28,
    dialogUpdateErrorSend = 29,
    dialogOpenLicense = 30,
    dialogOpenManual = 31,
};

inline constexpr std::size_t dialogIdCount = 32;

constexpr int index(DialogId id) { return static_cast<int>(id); }
constexpr DialogId dialogIdAt(std::size_t i) { return static_cast<DialogId>(i); }

// The raw value; case 13 keeps its historical spelling "dialogNerworkConnectError".
std::string_view dialogIdRawValue(DialogId id);
// The first case whose raw value equals the text (case-sensitive), or none.
std::optional<DialogId> dialogIdFromRawValue(std::string_view raw);

// The three kinds of work the progress panel is shown for.
enum class DialogViewId { dialogSetAdjustData, dialogLensInitialize, dialogCheckUpdate };

struct DialogViewKeys {
    const char* titleKey;
    const char* messageKey;
};

std::string_view dialogViewIdRawValue(DialogViewId id);
DialogViewKeys dialogViewKeys(DialogViewId id);

// The answer of an alert as its callers read it.
enum class DialogResponse : int { yes = 0, no = 1 };

std::optional<DialogResponse> dialogResponseFromRaw(int raw);
constexpr int raw(DialogResponse r) { return static_cast<int>(r); }
// showDialog's Bool read as an integer is the answer's raw value.
constexpr DialogResponse dialogResponseFromAnswer(bool answer) {
    return answer ? DialogResponse::no : DialogResponse::yes;
}

// Receives the answer of an alert shown without waiting for it.
using AlertAnswerHandler = std::function<void(DialogId, DialogResponse)>;

enum class AlertStyle : int { warning = 0, critical = 2 };

// The buttons, named in the order in which they are added.
enum class AlertButtons { ok, cancelOk, noYes };

struct AlertSpec {
    const char* titleKey;
    const char* messageKey;
    const char* reasonKey;  // nullptr: no reason line of its own
    AlertStyle style;
    AlertButtons buttons;
};

const AlertSpec& alertSpec(DialogId id);

// The alert that tells the outcome of a firmware update (both update offers).
DialogId updateResultAlert(FwErrorCode code);
// The outcomes that show the general update error and are logged by their code
// ("Update Error Code : <raw value>").
bool updateResultIsLoggedByCode(FwErrorCode code);
// True for the alerts updateResultAlert gives.
bool isUpdateResultAlert(DialogId id);

}  // namespace varnix
