#!/usr/bin/env bash
# Installs the Debian packages the tests use beyond what the build needs (the
# apt-get line of README.md): GoogleTest (the unit tests); pkg-config and
# libvterm (the independent terminal the bulletins are checked in, found
# through pkg-config); ansilove (the BBS art renderer) and libansilove-dev
# (its library, which --png draws with); chromium (the browser the web page
# is laid out in) and libpng-dev (png-pixels, which holds its screenshots to
# the picture); time (GNU time: the peak memory of the tallest picture's run
# and of a flowed paragraph); tmux and procps (the terminal tests, which find
# the program's process with pgrep); groff-base (the manual page check);
# lintian (the package check); strace (which slows and fails a run's renames
# and slows the self-check's steps). Installs only what is missing, so a
# machine that has them all needs no network. Needs root.
set -euo pipefail
wanted=(libgtest-dev pkg-config libvterm-dev ansilove libansilove-dev chromium libpng-dev time tmux procps groff-base lintian strace)
missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
