#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package for the other package tests: a Release build of its own, kept in
# BUILD between runs so that only what changed is compiled again.
#   tests/package/build.sh SOURCE BUILD OUTDIR
set -euo pipefail
source_dir="$1" build="$2" out="$3"
# The sanitizer settings of the test run are no business of the Release build.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
SEALBOOK_PACKAGE_BUILD="$build" "$source_dir/scripts/package" "$out"
