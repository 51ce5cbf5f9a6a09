/*
 * Keeps one constant table that ties each alert to its raw text, localization keys, style and
 * buttons, and answers lookups from it in both directions. An alert's enumerator value is its
 * position in the table, so going from id to row is plain indexing, while going from text to id is
 * a scan. Switches beside the table turn a firmware update's result into the alert to show, an
 * integer into an answer, and a progress panel's id into its keys. Nothing here changes at run
 * time, so the lookups need no lock and no order of calls.
 */
#include "shell/dialog_id.h"

namespace varnix {
namespace {

// The raw text is stored beside the keys because neither can be derived from the other: row 13 has
// "dialogNerworkConnectError" but its keys start with "dialogNetworkConnectError".
struct Row {
    std::string_view raw;
    AlertSpec spec;
};

// Short names keep each table row on one line. In CO and NY the first letter is the negative
// button, which is added first.
constexpr AlertStyle W = AlertStyle::warning;
constexpr AlertStyle C = AlertStyle::critical;
constexpr AlertButtons OK = AlertButtons::ok;
constexpr AlertButtons CO = AlertButtons::cancelOk;
constexpr AlertButtons NY = AlertButtons::noYes;

// Rows must stand in enumerator order, since rowOf indexes by value: dialogUpdateError is 25 and
// so takes the 26th row. A swapped pair would still compile and show the wrong alert. A missing
// row would leave an empty last one with null keys.
constexpr std::array<Row, dialogIdCount> rows{{
    {"dialogCustomizeCaution", {"dialogCustomizeCautionTitle", "dialogCustomizeCautionMessage", nullptr, W, CO}},
    {"dialogInitializeCaution", {"dialogInitializeCautionTitle", "dialogInitializeCautionMessage", nullptr, W, CO}},
    {"dialogSetAdjustDataComplete", {"dialogSetAdjustDataCompleteTitle", "dialogSetAdjustDataCompleteMessage", nullptr, W, OK}},
    {"dialogSetDefaultDataComplete", {"dialogSetDefaultDataCompleteTitle", "dialogSetDefaultDataCompleteMessage", nullptr, W, OK}},
    {"dialogUpdateAdapterConfirm", {"dialogUpdateAdapterConfirmTitle", "dialogUpdateAdapterConfirmMessage", nullptr, W, NY}},
    {"dialogUpdateAdapterCaution", {"dialogUpdateAdapterCautionTitle", "dialogUpdateAdapterCautionMessage", nullptr, W, CO}},
    {"dialogUpdateLensConfirm", {"dialogUpdateLensConfirmTitle", "dialogUpdateLensConfirmMessage", nullptr, W, NY}},
    {"dialogUpdateLensCaution", {"dialogUpdateLensCautionTitle", "dialogUpdateLensCautionMessage", nullptr, W, CO}},
    {"dialogUpdateLensLatest", {"dialogUpdateLensLatestTitle", "dialogUpdateLensLatestMessage", nullptr, W, OK}},
    {"dialogUpdateComplete", {"dialogUpdateCompleteTitle", "dialogUpdateCompleteMessage", nullptr, W, OK}},
    {"dialogUserInformation", {"dialogUserInformationTitle", "dialogUserInformationMessage", nullptr, W, OK}},
    {"dialogAdapterConnectError", {"dialogAdapterConnectErrorTitle", "dialogAdapterConnectErrorMessage", nullptr, C, OK}},
    {"dialogLensDisconnectedError", {"dialogLensDisconnectedErrorTitle", "dialogLensDisconnectedErrorMessage", nullptr, C, OK}},
    {"dialogNerworkConnectError", {"dialogNetworkConnectErrorTitle", "dialogNetworkConnectErrorMessage", nullptr, C, OK}},
    {"dialogOverCurrentError", {"dialogOverCurrentErrorTitle", "dialogOverCurrentErrorMessage", nullptr, C, OK}},
    {"dialogLensConnectError", {"dialogLensConnectErrorTitle", "dialogLensConnectErrorMessage", nullptr, C, OK}},
    {"dialogGetModelInfoError", {"dialogGetModelInfoErrorTitle", "dialogGetModelInfoErrorMessage", nullptr, C, OK}},
    {"dialogGetAdjustError", {"dialogGetAdjustDataErrorTitle", "dialogGetAdjustDataErrorMessage", nullptr, C, OK}},
    {"dialogSetAdjustError", {"dialogSetAdjustDataErrorTitle", "dialogSetAdjustDataErrorMessage", nullptr, C, OK}},
    {"dialogSetDefaultError", {"dialogSetDefaultDataErrorTitle", "dialogSetDefaultDataErrorMessage", nullptr, C, OK}},
    {"dialogSaveAdjustError", {"dialogSaveAdjustDataErrorTitle", "dialogSaveAdjustDataErrorMessage", nullptr, C, OK}},
    {"dialogLoadAdjustError", {"dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", nullptr, C, OK}},
    {"dialogLoadAdjustErrorFormat", {"dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonFormat", C, OK}},
    {"dialogLoadAdjustErrorModel", {"dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonModel", C, OK}},
    {"dialogLoadAdjustErrorValue", {"dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonValue", C, OK}},
    {"dialogUpdateError", {"dialogUpdateErrorTitle", "dialogUpdateErrorMessage", nullptr, C, OK}},
    {"dialogUpdateErrorNetwork", {"dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonNetwork", C, OK}},
    {"dialogUpdateErrorDownload", {"dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonDownload", C, OK}},
    {"dialogUpdateErrorDecode", {"dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonDecode", C, OK}},
    {"dialogUpdateErrorSend", {"dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonSend", C, OK}},
    {"dialogOpenLicense", {"dialogOpenLicenseErrorTitle", "dialogOpenLicenseErrorMessage", nullptr, C, OK}},
    {"dialogOpenManual", {"dialogOpenManualErrorTitle", "dialogOpenManualErrorMessage", nullptr, C, OK}},
}};

// An id cast from a number outside 0 to 31 makes at() throw std::out_of_range; a negative one
// becomes a huge index and is caught too.
const Row& rowOf(DialogId id) { return rows.at(static_cast<std::size_t>(index(id))); }

}  // namespace

std::string_view dialogIdRawValue(DialogId id) { return rowOf(id).raw; }

// The match is exact, so the correctly spelled "dialogNetworkConnectError" finds nothing.
std::optional<DialogId> dialogIdFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].raw == raw) {
            return dialogIdAt(i);
        }
    }
    return std::nullopt;
}

// The presenter's marker for a pending answer, 2, gives none here, so it can't be mistaken for an
// answer.
std::optional<DialogResponse> dialogResponseFromRaw(int raw) {
    switch (raw) {
        case 0:
            return DialogResponse::yes;
        case 1:
            return DialogResponse::no;
        default:
            return std::nullopt;
    }
}

// The reference points into the constant table, so callers may hold it without copying.
const AlertSpec& alertSpec(DialogId id) { return rowOf(id).spec; }

// Several codes share an alert when the user is told the same reason: crcError and formatError
// both show the decode alert.
DialogId updateResultAlert(FwErrorCode code) {
    switch (code) {
        case FwErrorCode::success:
            return DialogId::dialogUpdateComplete;
        case FwErrorCode::networkError:
            return DialogId::dialogUpdateErrorNetwork;
        case FwErrorCode::downloadError:
            return DialogId::dialogUpdateErrorDownload;
        case FwErrorCode::decodeInputError:
        case FwErrorCode::formatError:
        case FwErrorCode::crcError:
            return DialogId::dialogUpdateErrorDecode;
        case FwErrorCode::sendError:
        case FwErrorCode::usbError:
            return DialogId::dialogUpdateErrorSend;
        // These have no reason text of their own and leave the switch for the general alert.
        case FwErrorCode::sendFileError:
        case FwErrorCode::lensResetError:
        case FwErrorCode::versionError:
            break;
    }
    return DialogId::dialogUpdateError;
}

// Derived from the mapping above so that the two agree: versionError gives true, crcError false.
bool updateResultIsLoggedByCode(FwErrorCode code) {
    return updateResultAlert(code) == DialogId::dialogUpdateError;
}

// This list is kept by hand: a new alert returned by updateResultAlert must be added here, or the
// default reports false for it.
bool isUpdateResultAlert(DialogId id) {
    switch (id) {
        case DialogId::dialogUpdateComplete:
        case DialogId::dialogUpdateError:
        case DialogId::dialogUpdateErrorNetwork:
        case DialogId::dialogUpdateErrorDownload:
        case DialogId::dialogUpdateErrorDecode:
        case DialogId::dialogUpdateErrorSend:
            return true;
        default:
            return false;
    }
}

std::string_view dialogViewIdRawValue(DialogViewId id) {
    switch (id) {
        case DialogViewId::dialogSetAdjustData:
            return "dialogSetAdjustData";
        case DialogViewId::dialogLensInitialize:
            return "dialogLensInitialize";
        case DialogViewId::dialogCheckUpdate:
            return "dialogCheckUpdate";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

DialogViewKeys dialogViewKeys(DialogViewId id) {
    switch (id) {
        case DialogViewId::dialogSetAdjustData:
            return {"dialogSetAdjustDataTitle", "dialogSetAdjustDataMessage"};
        // These keys say SetDefaultData where the id says LensInitialize, so keys can't be built
        // from the raw value.
        case DialogViewId::dialogLensInitialize:
            return {"dialogSetDefaultDataTitle", "dialogSetDefaultDataMessage"};
        case DialogViewId::dialogCheckUpdate:
            return {"dialogCheckUpdateTitle", "dialogCheckUpdateMessage"};
    }
    return {"", ""};
}

}  // namespace varnix
