#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as a SysOp's
# machine would meet it, without installing it: its metadata (the library
# dependencies, bash-completion suggested), its contents and copyright file,
# the extracted program run on the packaged example (it must pass its own
# self-check after the packaging's strip), lintian, which may warn (the
# warnings that stay are named in CONTRIBUTING.md) but must find no error,
# and the build folder's install record, which the package's staging
# install must leave as it was (the uninstall target goes by it).
# Usage: tools/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

record() { sha256sum "$build/install_record.txt" 2>/dev/null || echo none; }
record_before=$(record)
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
[ "$(record)" = "$record_before" ] || fail "cpack changed $build/install_record.txt, the record of the installs from $build"
deb=$(ls "$build"/placardsmith_*-1_*.deb)
dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Package: placardsmith$' "$work/info" || fail "no package name in $deb"
grep -q '^ Depends: .*libc6' "$work/info" || fail "no library dependencies (dpkg-shlibdeps) in $deb"
grep -q '^ Suggests: bash-completion$' "$work/info" || fail "$deb does not suggest bash-completion, which its completion needs"
dpkg-deb --contents "$deb" >"$work/contents"
for path in usr/bin/placardsmith usr/share/man/man1/placardsmith.1.gz usr/share/doc/placardsmith/copyright \
    usr/share/doc/placardsmith/changelog.Debian.gz usr/share/bash-completion/completions/placardsmith \
    usr/share/placardsmith/examples/BULLET.CFG usr/share/placardsmith/examples/NEWS; do
    grep -q " \./$path\$" "$work/contents" || fail "$deb lacks /$path"
done

dpkg -x "$deb" "$work/root"
copyright=$work/root/usr/share/doc/placardsmith/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: Expat' "$copyright" || fail "the copyright file is not machine-readable with the Expat licence"
# The packaged manual page names the examples where the package put them.
gzip -dc "$work/root/usr/share/man/man1/placardsmith.1.gz" | grep -q '/usr/share/placardsmith/examples' ||
    fail "the packaged manual page does not name /usr/share/placardsmith/examples"
mkdir "$work/run"
cp "$work/root/usr/share/placardsmith/examples/"* "$work/run/"
(cd "$work/run" && printf '$' | "$work/root/usr/bin/placardsmith" NEWS Y >/dev/null) ||
    fail "the packaged program ended with $? on the example"
for made in NEWS.ANS NEWS.MON NEWS.ASC; do [ -s "$work/run/$made" ] || fail "the packaged program made no $made"; done
[ -x "$work/root/usr/bin/placardsmith" ] || fail "the packaged program removed itself"

lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
! grep -q '^E: ' "$work/lintian" || fail "lintian reports errors on $deb"
echo "package ok: $(basename "$deb")"
