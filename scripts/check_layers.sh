#!/usr/bin/env bash
# Fails when a source file includes a project header from a layer above its own,
# or when a core file (subsystems 1-4) includes Qt. The layers, lowest first:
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

failures=0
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
  echo "$failures include(s) against the layers" >&2
  exit 1
fi
echo "layers: every include runs downwards"
