#!/usr/bin/env bash
# The layer check passes a tree whose includes run downwards and refuses one
# with an upward include or Qt in the core, naming each offending line.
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
status=0
for expected in 'device/thread.cpp:1: includes "adjustment/file.h"' 'platform/text.cpp: the core includes Qt' \
  'firmware/view.h:1: includes "firmware/ui/window.h"' 'server/net.cpp:1: includes "adjustment/file.h"' \
  'shell/window.cpp:1: includes "screens/lens.h"' 'firmware/ui/dialog.cpp:1: includes "shell/menu.h"' \
  '6 include(s) against the layers'; do
  if [[ $out != *"$expected"* ]]; then
    echo "missing: $expected"
    status=1
  fi
done
[ $status -eq 0 ] || echo "$out"
exit $status
