#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "shell/dialog_id.h"

namespace varnix {

// Shows one alert and returns its answer, from any thread. On the main thread the
// alert runs at once; on another thread it is handed to the main queue (through the
// global queue) and the calling thread polls for the answer until it has come, so a
// worker thread that shows an alert is held until the user answers.
DialogResponse showAlert(DialogId id, const std::optional<QString>& reason = std::nullopt);

// Shows one alert and returns at once; `onAnswer` runs on a global-queue thread once
// the answer has come.
using AlertAnswerHandler = std::function<void(DialogId, DialogResponse)>;
void showAlertAsync(DialogId id, const std::optional<QString>& reason, AlertAnswerHandler onAnswer);

}  // namespace varnix
