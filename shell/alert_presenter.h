#pragma once

#include <QString>
#include <Qt>
#include <functional>
#include <optional>

#include "shell/alert_detail.h"
#include "shell/dialog_id.h"

class QWidget;

namespace varnix {

// The window the program's dialogs belong to: alerts, the progress panel and the
// About window open over it, transient for it and centred on it. The main window
// names itself once it has loaded; none until then, and none once it is gone.
// Main thread only.
void setDialogParentWindow(QWidget* window);
QWidget* dialogParentWindow();

// The frame of the program's dialogs: a title and, when `closeButton`, a close
// button; no minimise or maximise, which a window manager would otherwise offer.
Qt::WindowFlags dialogWindowFlags(bool closeButton = true);

// The bold first line of the alert `id`: its title, or the caller's in its place.
QString alertTitleText(DialogId id, const AlertDetail& detail = {});
// The informative text of the alert `id`: its message (or the caller's in its
// place), its own reason line, then the caller's reason line.
QString alertInformativeText(DialogId id, const AlertDetail& detail = {});

// Shows one alert and returns its answer, from any thread. On the main thread the
// alert runs at once; on another thread it is handed to the main queue (through the
// global queue) and the calling thread polls for the answer until it has come, so a
// worker thread that shows an alert is held until the user answers.
DialogResponse showAlert(DialogId id, const AlertDetail& detail = {});

// Shows one alert and returns at once; `onAnswer` runs on a global-queue thread once
// the answer has come.
void showAlertAsync(DialogId id, const AlertDetail& detail, AlertAnswerHandler onAnswer);

}  // namespace varnix
