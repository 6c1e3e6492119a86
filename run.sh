#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" qt6-qpa-plugins
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=OFF

# DATA.TXT and the command catalogue live in the working folder.
mkdir -p "$ROOT/run"
[ -e "$ROOT/run/varnoxcmd.txt" ] || cp "$ROOT/examples/varnoxcmd.txt" "$ROOT/run/varnoxcmd.txt"
cd "$ROOT/run"
exec "$ROOT/build/src/app/varnox-manager" "$@"
