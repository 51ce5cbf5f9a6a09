#!/usr/bin/env bash
# Fails when a source file includes a project header from a layer above its own,
# when a core file (subsystems 1-4) includes Qt, or when a class without widgets
# (a file named *controller*, *context*, *commands*, *offer* or *_view.h) includes
# Qt Widgets, directly or through a project header that does. The layers, lowest first:
#   platform -> device -> adjustment, server -> firmware -> firmware/ui -> shell -> screens
#   scripts/check_layers.sh [ROOT]   (ROOT: the source tree, default: this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Folders a layer may include from, besides its own.
allowed_for() {
  case $1 in
    platform) echo "platform varnix" ;;
    device) echo "platform varnix device" ;;
    adjustment) echo "platform varnix device adjustment" ;;
    server) echo "platform varnix device server" ;;
    firmware) echo "platform varnix device adjustment server firmware" ;;
    ui) echo "platform varnix device adjustment server firmware ui" ;;
    shell) echo "platform varnix device adjustment server firmware ui shell" ;;
    screens) echo "platform varnix device adjustment server firmware ui shell screens" ;;
  esac
}

# The layer of a file: the update window's widget (firmware/ui) sits below the
# shell, the lens screens above it.
layer_of() {
  case $1 in
    firmware/ui/*) echo ui ;;
    shell/*) echo shell ;;
    screens/*) echo screens ;;
    platform/* | device/* | adjustment/* | server/* | firmware/*) echo "${1%%/*}" ;;
  esac
}

# The folder a project include names ("firmware/ui/x.h" counts as ui).
folder_of() {
  case $1 in
    firmware/ui/*) echo ui ;;
    shell/* | screens/*) echo "${1%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

# ---- Qt Widgets in the classes without widgets

# The Qt Widgets module's headers: those of the installed Qt, and these where it is missing.
qt_widget_headers="QAbstractButton QAbstractItemView QAbstractScrollArea QAbstractSlider QAbstractSpinBox QAction
QApplication QBoxLayout QButtonGroup QCheckBox QComboBox QDialog QDialogButtonBox QFileDialog QFrame QGridLayout
QGroupBox QHBoxLayout QLabel QLayout QLineEdit QMainWindow QMenu QMenuBar QMessageBox QProgressBar QPushButton
QRadioButton QScrollArea QSlider QSpinBox QStackedWidget QStyle QTabWidget QTableWidget QTextEdit QToolButton
QVBoxLayout QWidget"
for dir in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [ -d "$dir" ] || continue
  qt_widget_headers+=" $(find "$dir" -maxdepth 1 -type f -name 'Q*' -printf '%f ' 2>/dev/null)"
done
declare -A is_qt_widget_header=()
for name in $qt_widget_headers; do is_qt_widget_header[$name]=1; done

# A Qt include that belongs to Qt Widgets: <QtWidgets>, <QtWidgets/...> or one of the module's headers.
is_widget_include() {
  case $1 in
    QtWidgets | QtWidgets/*) return 0 ;;
  esac
  [ -n "${is_qt_widget_header[$1]:-}" ]
}

qt_includes_of() { sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/p' "$1"; }
project_includes_of() { sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$1"; }

# The project's widget headers: a header that includes Qt Widgets or a Designer
# form (ui_*.h), or includes such a header, to any depth.
declare -A is_widget_header=()
mapfile -t headers < <(find platform device adjustment server firmware shell screens -type f -name '*.h' 2>/dev/null | sort)
for header in "${headers[@]}"; do
  while IFS= read -r qt; do
    if is_widget_include "$qt"; then is_widget_header[$header]=1; fi
  done < <(qt_includes_of "$header")
  while IFS= read -r included; do
    case $included in ui_*.h) is_widget_header[$header]=1 ;; esac
  done < <(project_includes_of "$header")
done
changed=1
while [ $changed -eq 1 ]; do
  changed=0
  for header in "${headers[@]}"; do
    [ -z "${is_widget_header[$header]:-}" ] || continue
    while IFS= read -r included; do
      if [ -n "${is_widget_header[$included]:-}" ]; then
        is_widget_header[$header]=1
        changed=1
        break
      fi
    done < <(project_includes_of "$header")
  done
done

# The files of classes without widgets, by their name. The main window keeps the
# name the design gives it (MainWindowController) and is a widget.
is_widget_free_by_name() {
  case $1 in
    shell/main_window_controller.*) return 1 ;;
  esac
  local name=${1##*/}
  case $name in
    *controller* | *context* | *commands* | *offer* | *_view.h) return 0 ;;
  esac
  return 1
}

failures=0
while IFS= read -r file; do
  is_widget_free_by_name "$file" || continue
  while IFS= read -r qt; do
    if is_widget_include "$qt"; then
      echo "$file: includes <$qt> (Qt Widgets) in a class without widgets" >&2
      failures=$((failures + 1))
    fi
  done < <(qt_includes_of "$file")
  while IFS= read -r included; do
    if [ -n "${is_widget_header[$included]:-}" ] || [[ $included == ui_*.h ]]; then
      echo "$file: includes \"$included\", which brings in Qt Widgets, in a class without widgets" >&2
      failures=$((failures + 1))
    fi
  done < <(project_includes_of "$file")
done < <(find platform device adjustment server firmware shell screens -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

# ---- Includes down the layers

while IFS= read -r file; do
  layer=$(layer_of "$file")
  [ -n "$layer" ] || continue
  allowed=" $(allowed_for "$layer") "
  while IFS= read -r line; do
    number=${line%%:*}
    header=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    folder=$(folder_of "$header")
    [ -n "$folder" ] || continue
    if [[ $allowed != *" $folder "* ]]; then
      echo "$file:$number: includes \"$header\" from a layer above $layer" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  case $layer in
    ui | shell | screens) ;;  # the interface layers are the ones with Qt
    *)
      if grep -nqE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
        echo "$file: the core includes Qt" >&2
        failures=$((failures + 1))
      fi
      ;;
  esac
done < <(find platform device adjustment server firmware shell screens -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) against the layers or of Qt Widgets in a class without widgets" >&2
  exit 1
fi
echo "layers: every include runs downwards; the classes without widgets include none"
