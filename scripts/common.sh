# Shared by the run and test commands: install missing Debian packages, configure and build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# libqt6sql6-sqlite is the driver the record of sends is kept with, loaded at run time.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev libzint-dev libzxing-dev libcups2-dev libgl-dev
                libqt6sql6-sqlite help2man)
# What the printing tests need: a CUPS scheduler, a queue that writes PDF files, and a PDF reader.
PRINT_PACKAGES=(cups printer-driver-cups-pdf poppler-utils)
# What the tests need beyond the build and printing: packaging, a display for the installed program,
# and socat for a pseudo-terminal pair made by another program; MinGW-w64 to build the Windows half
# of the platform calls.
TEST_PACKAGES=(dpkg-dev xvfb x11-utils socat g++-mingw-w64-x86-64)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named packages that are not installed yet; nothing when all are there.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
    fi
}

# configure_and_build BUILD_DIR [cmake options...]: an incremental build in BUILD_DIR. The
# configure step always runs, so options that changed since the last run take effect (an option
# left out keeps its cached value: callers name every option that another script sets otherwise).
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir"
}

# ensure_print_queue: a running CUPS scheduler with a default printer, for the printing tests.
# Installs CUPS and the PDF printer when missing and starts the scheduler when it is not running
# (there may be no service manager, so cupsd is started directly). Only a machine without a
# default printer gets one: a queue named PDF that writes PDF files. Returns non-zero when any of
# it cannot be done.
ensure_print_queue() {
    ensure_packages "${PRINT_PACKAGES[@]}" || return 1
    if ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
        echo "Starting the CUPS scheduler"
        as_root cupsd || return 1
        local tries=0
        until lpstat -r 2>/dev/null | grep -q "scheduler is running"; do
            tries=$((tries + 1))
            if [ "$tries" -gt 60 ]; then
                echo "The CUPS scheduler did not start" >&2
                return 1
            fi
            sleep 0.5
        done
    fi
    if lpstat -d 2>/dev/null | grep -q "default destination:"; then
        return 0
    fi
    if ! lpstat -p PDF >/dev/null 2>&1; then
        local model
        model="$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ { print $1; exit }')"
        if [ -z "$model" ]; then
            echo "No PPD of the PDF printer is installed" >&2
            return 1
        fi
        echo "Adding the PDF printer as the default printer"
        as_root lpadmin -p PDF -E -v cups-pdf:/ -m "$model" || return 1
    fi
    as_root cupsenable PDF && as_root cupsaccept PDF || return 1
    lpoptions -d PDF >/dev/null || return 1
    if ! lpstat -d 2>/dev/null | grep -q "default destination: PDF"; then
        echo "The PDF printer could not be made the default printer" >&2
        return 1
    fi
}
