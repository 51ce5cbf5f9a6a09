#!/usr/bin/env bash
# An install into a temporary prefix, and one staged through DESTDIR, put every
# file under that folder (nothing in /usr/local or /etc), the udev rule in
# lib/udev/rules.d below the prefix.
#   install_prefix_test.sh <build folder>
set -uo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# cmake --install records what it wrote in the build folder's manifest (the
# paths without DESTDIR): each must lie below the prefix and exist below DESTDIR.
check_manifest() {
  local label=$1 destdir=$2 root=$3 rule=$4
  local manifest=$build/install_manifest.txt
  if [ ! -s "$manifest" ]; then
    echo "$label: no install manifest"
    status=1
    return
  fi
  while IFS= read -r file; do
    case "$file" in
      "$root"/*) ;;
      *) echo "$label: installed outside $root: $file"; status=1; continue ;;
    esac
    if [ ! -e "$destdir$file" ]; then
      echo "$label: not written: $destdir$file"
      status=1
    fi
  done <"$manifest"
  if [ ! -f "$rule" ]; then
    echo "$label: no udev rule at $rule"
    status=1
  fi
}

if ! out=$(cmake --install "$build" --prefix "$tmp/prefix" 2>&1); then
  echo "install into a prefix failed: $out"
  exit 1
fi
check_manifest "--prefix" "" "$tmp/prefix" "$tmp/prefix/lib/udev/rules.d/70-varnix-adapter.rules"

if ! out=$(DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr 2>&1); then
  echo "staged install failed: $out"
  exit 1
fi
check_manifest "DESTDIR" "$tmp/stage" "/usr" "$tmp/stage/usr/lib/udev/rules.d/70-varnix-adapter.rules"
exit $status
