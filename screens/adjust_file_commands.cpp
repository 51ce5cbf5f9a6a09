/*
 * Runs the open and save commands as retry loops around a file dialog. Each pass asks the chooser
 * for a location, checks it, and either finishes or shows an alert and returns false, which brings
 * the dialog up again. A load fills a record of its own, checks the model, completes and
 * range-corrects the record, and only then copies it into the shared working settings. A save lets
 * the visible tab store its values first and then writes those same working settings to the file.
 */
#include "screens/adjust_file_commands.h"

#include <optional>
#include <string>

#include "adjustment/adjust_file.h"
#include "platform/debug_log.h"
#include "device/device_info.h"

namespace varnix {
namespace {

std::optional<QString> reasonOf(const std::optional<platform::Error>& error) {
    if (!error) {
        return std::nullopt;
    }
    return QString::fromStdString(error->description);
}

// The chosen file's local path; none for an empty or a non-local location.
std::optional<std::string> localPathOf(const QUrl& url) {
    if (url.isEmpty() || !url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

std::unique_ptr<AdjustFileCommands> AdjustFileCommands::make(std::shared_ptr<LensScreenContext> context,
                                                             std::unique_ptr<AdjustFileChooser> chooser) {
    return std::make_unique<AdjustFileCommands>(std::move(context), std::move(chooser));
}

AdjustFileCommands::AdjustFileCommands(std::shared_ptr<LensScreenContext> context,
                                       std::unique_ptr<AdjustFileChooser> chooser)
    : context_(std::move(context)), chooser_(std::move(chooser)) {}

void AdjustFileCommands::openFile() {
    // The body is empty because a failing pass has already shown its alert. Cancelling the dialog
    // also returns true, so it is the way out for a user whose files keep being refused.
    while (!loadAdjustDataFile()) {
    }
    context_->applyReturnRule();
}

void AdjustFileCommands::saveFile() {
    while (!saveAdjustDataFile()) {
    }
    context_->applyReturnRule();
}

// One field decides for its whole group. With focusLimitFirstMode 0 and a near value of 5 in the
// file, all three fields come from the factory record and the 5 is lost; with mode 1 all three
// stay as loaded, even a near value of 0.
void AdjustFileCommands::completeFromFactory(LensAdjustData& loaded, const LensAdjustData& factory) {
    if (loaded.fullTimeManual == 0) {
        loaded.isFullTimeManualEnable = factory.isFullTimeManualEnable;
        loaded.fullTimeManual = factory.fullTimeManual;
    }
    if (loaded.focusLimitFirstMode == 0) {
        loaded.focusLimitFirstNear = factory.focusLimitFirstNear;
        loaded.focusLimitFirstFar = factory.focusLimitFirstFar;
        loaded.focusLimitFirstMode = factory.focusLimitFirstMode;
    }
    if (loaded.focusLimitSecondMode == 0) {
        loaded.focusLimitSecondNear = factory.focusLimitSecondNear;
        loaded.focusLimitSecondFar = factory.focusLimitSecondFar;
        loaded.focusLimitSecondMode = factory.focusLimitSecondMode;
    }
    if (loaded.kxMode == 0) {
        loaded.kxMode = factory.kxMode;
    }
}

bool AdjustFileCommands::loadAdjustDataFile() {
    const FileChoice choice = chooser_->chooseFileToOpen();
    if (!choice.accepted) {
        return true;
    }
    if (choice.url.isEmpty()) {
        errorLog(logCategoryMain, "Load URL Error");
        context_->showAlert(DialogId::dialogLoadAdjustErrorFormat);
        return false;
    }
    const std::optional<std::string> path = localPathOf(choice.url);
    // The empty optional must be tested first, since the second operand dereferences it.
    if (!path || pathExtension(*path) != adjustDataExtension) {
        errorLog(logCategoryMain, "Extension Error");
        context_->showAlert(DialogId::dialogLoadAdjustErrorFormat);
        return false;
    }

    // Read into a separate record so that a refused file leaves the settings alone.
    LensAdjustData loaded;
    std::string modelName;
    std::string version;
    std::optional<platform::Error> error;
    debugLog(logCategoryMain, "open file : " + *path);
    // Of the failures, only a read error passes the text in `error` on to its alert; the other two
    // alerts stand without a reason.
    switch (loadAdjustData(loaded, *path, modelName, version, error)) {
    case FileAccessErrorType::readError:
        context_->showAlert(DialogId::dialogLoadAdjustError, reasonOf(error));
        return false;
    case FileAccessErrorType::formatError:
        context_->showAlert(DialogId::dialogLoadAdjustErrorFormat);
        return false;
    case FileAccessErrorType::valueError:
        context_->showAlert(DialogId::dialogLoadAdjustErrorValue);
        return false;
    case FileAccessErrorType::noError:
        break;
    }
    // The file's version is not compared: settings carry over between firmware versions.
    if (modelName != LensBasicInfo::shared().modelName) {
        context_->showAlert(DialogId::dialogLoadAdjustErrorModel);
        return false;
    }

    // Completion runs before the range correction so that it sees the zeros just as the file left
    // them, and so that the values it fills in are corrected too.
    completeFromFactory(loaded, LensAdjustData::factoryDefault().get());
    loaded.correctLensAdjustValueRange();
    LensAdjustData::working().update([&](LensAdjustData& working) { loaded.copyAdjustData(working); });
    // Sent after the update, so that the loaded values are already in the working settings when
    // the pulse goes out.
    context_->sendControlPulse();
    return true;
}

bool AdjustFileCommands::saveAdjustDataFile() {
    const FileChoice choice = chooser_->chooseFileToSave();
    if (!choice.accepted) {
        return true;
    }
    const std::optional<std::string> chosenPath = localPathOf(choice.url);
    if (!chosenPath) {
        context_->showAlert(DialogId::dialogSaveAdjustError);
        return false;
    }
    const std::string path = pathWithAdjustExtension(*chosenPath);

    // The dialog has closed: let the visible tab store what it shows.
    context_->sendWritePulse();
    // The model name written here is what loadAdjustDataFile() compares on opening, so a saved
    // file is accepted only while the same model name is reported.
    const LensBasicInfo lens = LensBasicInfo::shared();
    std::optional<platform::Error> error;
    // The working settings are fetched here, after the write pulse; a copy taken earlier would
    // miss what the tab stores in answer to it.
    if (!saveAdjustData(LensAdjustData::working().get(), path, lens.modelName, lens.main0FwVersion, error)) {
        // A model name or version of the wrong length is no platform failure: no reason line.
        const bool ownCheck = error && error->domain == adjustFileErrorDomain &&
                              error->code == static_cast<int>(AdjustFileErrorCode::badModelOrVersion);
        context_->showAlert(DialogId::dialogSaveAdjustError, ownCheck ? std::nullopt : reasonOf(error));
        return false;
    }
    return true;
}

}  // namespace varnix
