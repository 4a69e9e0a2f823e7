# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by ./run and ./test: installs from Debian's packages whatever is missing.
# Usage: sealbook_require_packages pkg...
sealbook_require_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || { echo "error: missing packages ${missing[*]} and no sudo to install them" >&2; exit 1; }
        sudo="sudo"
    fi
    $sudo apt-get update -qq || { echo "error: apt-get update failed" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || { echo "error: could not install: ${missing[*]}" >&2; exit 1; }
    for p in "${missing[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || { echo "error: package $p is still missing" >&2; exit 1; }
    done
}

# What building and running the program needs.
SEALBOOK_BUILD_PACKAGES=(g++ cmake make pkg-config libsodium-dev qt6-base-dev qt6-qpa-plugins libqt6svg6 libgl-dev fonts-wine fonts-liberation)
# What building the Debian package needs on top (scripts/package).
SEALBOOK_PACKAGE_PACKAGES=(dpkg-dev file)
# What the tests, fuzzers and screenshots need on top: python3-xlib drives the end-to-end tests,
# which find the controls over AT-SPI (a private D-Bus session, dbus-send to start its
# accessibility bus, Debian's GObject bindings to read it) and fill a small tmpfs in a user
# namespace or limit the file size (util-linux's setpriv and prlimit); the privacy tests listen
# with Debian's screen reader (orca), ask the accessibility bus (gdbus), copy as another program
# (xclip) and run the programs as another user (setpriv); the package test also lints, installs
# and drives the package.
SEALBOOK_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang-14 clang-tidy-14 clang-format-14 libclang-rt-14-dev xvfb xauth imagemagick fonts-dejavu-core
    python3 python3-xlib dbus dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0 orca libglib2.0-bin xclip
    "${SEALBOOK_PACKAGE_PACKAGES[@]}" lintian appstream desktop-file-utils man-db xdotool util-linux)
# A save whose last step fails for real: strace has the kernel refuse the rename.
SEALBOOK_TEST_PACKAGES+=(strace)
# Notes kept in step between two machines: two real Syncthing instances on the loopback address.
SEALBOOK_TEST_PACKAGES+=(syncthing)
# The licence line check lists the project's sources through git.
SEALBOOK_TEST_PACKAGES+=(git)
# The strong coding's benchmark measures against openssl's AES-256-CTR (bench/strong).
SEALBOOK_TEST_PACKAGES+=(openssl)
# The colour scheme test sets a dark desktop palette as a user does, through qt6ct.
SEALBOOK_TEST_PACKAGES+=(qt6ct)
# The window geometry test frames the window with a real window manager.
SEALBOOK_TEST_PACKAGES+=(openbox)
