#!/usr/bin/env bash
# The layer check passes a tree whose includes run downwards and refuses one
# with an upward include or Qt in the core, naming each offending line; and it
# refuses Qt Widgets in a class without widgets, directly or through a header.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,device,adjustment,server,firmware/ui,shell,screens}

printf '#include "platform/clock.h"\n#include "varnix/compiled_settings.h"\n' >"$tree/device/link.cpp"
printf '#include "device/link.h"\n' >"$tree/adjustment/file.cpp"
printf '#include "device/link.h"\n#include "adjustment/file.h"\n#include "server/net.h"\n' >"$tree/firmware/update.cpp"
printf '#include "firmware/ui/registry.h"\n#include <QWidget>\n' >"$tree/firmware/ui/window.cpp"
printf '#include "firmware/ui/window.h"\n' >"$tree/shell/menu.cpp"
printf '#include "shell/menu.h"\n#include "firmware/ui/window.h"\n#include <QWidget>\n' >"$tree/screens/lens.cpp"
if ! out=$(bash "$check" "$tree" 2>&1); then
  echo "a downward tree was refused: $out"
  exit 1
fi

printf '#include "adjustment/file.h"\n' >"$tree/device/thread.cpp"
printf '#include <QString>\n' >"$tree/platform/text.cpp"
printf '#include "firmware/ui/window.h"\n' >"$tree/firmware/view.h"
printf '#include "adjustment/file.h"\n' >"$tree/server/net.cpp"
printf '#include "screens/lens.h"\n' >"$tree/shell/window.cpp"
printf '#include "shell/menu.h"\n' >"$tree/firmware/ui/dialog.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "upward includes were accepted: $out"
  exit 1
fi
# Fails unless the check's output `out` names every line given.
expect_named() {
  local status=0 expected
  for expected in "$@"; do
    if [[ $out != *"$expected"* ]]; then
      echo "missing: $expected"
      status=1
    fi
  done
  [ $status -eq 0 ] || echo "$out"
  return $status
}
expect_named 'device/thread.cpp:1: includes "adjustment/file.h"' 'platform/text.cpp: the core includes Qt' \
  'firmware/view.h:1: includes "firmware/ui/window.h"' 'server/net.cpp:1: includes "adjustment/file.h"' \
  'shell/window.cpp:1: includes "screens/lens.h"' 'firmware/ui/dialog.cpp:1: includes "shell/menu.h"' \
  '6 include(s) against the layers' || exit 1

# Classes without widgets: Qt Core and Gui, and headers without widgets, pass.
widgets=$(mktemp -d)
trap 'rm -rf "$tree" "$widgets"' EXIT
mkdir -p "$widgets"/{shell,screens}
printf '#include <QWidget>\n' >"$widgets/shell/base_panel.h"
printf '#include "shell/base_panel.h"\n' >"$widgets/shell/progress_panel.h"
printf '#include <QString>\n#include <QImage>\n' >"$widgets/shell/dialog_id.h"
printf '#include "shell/dialog_id.h"\n#include <QUrl>\n' >"$widgets/screens/lens_screen_controller.h"
printf '#include "shell/progress_panel.h"\n#include <QDialog>\n' >"$widgets/screens/lens_screen_widget.cpp"
printf '#include <QMainWindow>\n' >"$widgets/shell/main_window_controller.h"
if ! out=$(bash "$check" "$widgets" 2>&1); then
  echo "a class without widgets was refused: $out"
  exit 1
fi

# Refused: each way a widget header can come in, in each kind of file name.
printf '#include "shell/progress_panel.h"\n' >"$widgets/screens/lens_screen_view.h"
printf '#include <QMessageBox>\n' >"$widgets/screens/lens_screen_controller.cpp"
printf '#include <QtWidgets/QFileDialog>\n' >"$widgets/screens/adjust_file_commands.cpp"
printf '#include <QPushButton>\n' >"$widgets/screens/lens_update_offer.h"
printf '#include "screens/lens_screen_view.h"\n' >"$widgets/screens/lens_screen_context.h"
printf '#include "ui_lens_screen_widget.h"\n' >"$widgets/shell/initial_view_controller.cpp"
if out=$(bash "$check" "$widgets" 2>&1); then
  echo "Qt Widgets in classes without widgets were accepted: $out"
  exit 1
fi
expect_named 'screens/lens_screen_view.h: includes "shell/progress_panel.h", which brings in Qt Widgets' \
  'screens/lens_screen_controller.cpp: includes <QMessageBox> (Qt Widgets)' \
  'screens/adjust_file_commands.cpp: includes <QtWidgets/QFileDialog> (Qt Widgets)' \
  'screens/lens_update_offer.h: includes <QPushButton> (Qt Widgets)' \
  'screens/lens_screen_context.h: includes "screens/lens_screen_view.h", which brings in Qt Widgets' \
  'shell/initial_view_controller.cpp: includes "ui_lens_screen_widget.h", which brings in Qt Widgets' \
  '6 include(s) against the layers'
