#!/usr/bin/env bash
# Installing: by default for the user who installs (here home folders of the test's own, two of
# them, whoever configured the build), with the user's plug-in folders, ~/.local/bin, the desktop
# entry and the icon; with another prefix system-wide; and as a Debian package. The installed
# programs run, and the installed LV2 bundle validates and its factory presets load in jalv.
set -euo pipefail
build=$1
tool=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/brv720-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

expect_files() {
  local root=$1; shift
  for f in "$@"; do
    [ -e "$root/$f" ] || { echo "missing after install: $root/$f" >&2; find "$root" >&2; exit 1; }
  done
}
bundle_files=(manifest.ttl dsp.ttl ui.ttl presets.ttl "libKAV BRV 720.so")

# For the user, without a prefix: into the installing user's home, never the configuring user's.
# The second home installs with the user's own prefix written out, which means the same.
user_files=(.local/bin/brv720 .local/bin/brv720-render
  .local/share/applications/kav-brv720.desktop .local/share/icons/hicolor/scalable/apps/kav-brv720.svg
  ".vst3/KAV BRV 720.vst3/Contents/x86_64-linux/KAV BRV 720.so" "${bundle_files[@]/#/.lv2/KAV BRV 720.lv2/}")
home="$work/home"
second="$work/second"
mkdir -p "$home" "$second"
HOME="$home" cmake --install "$build" >"$work/user.log"
HOME="$second" cmake --install "$build" --prefix "$second/.local" >"$work/second.log"
for h in "$home" "$second"; do
  expect_files "$h" "${user_files[@]}"
  [ ! -e "$h/.local/lib" ] || { echo "a user install put files in $h/.local/lib" >&2; find "$h/.local/lib" >&2; exit 1; }
done
if grep -v -e "$home" -e "$second" "$work/user.log" "$work/second.log" | grep -E 'Installing|Up-to-date'; then
  echo "a user install put the lines above outside the installing user's home" >&2
  exit 1
fi
[ -x "$home/.local/bin/brv720" ] && [ -x "$home/.local/bin/brv720-render" ]
grep -qx "Exec=brv720" "$home/.local/share/applications/kav-brv720.desktop"
"$home/.local/bin/brv720-render" --version
HOME="$home" "$home/.local/bin/brv720-render" --list-presets | grep -qx "  Warm Vox"
echo "installed for the user into $home: ~/.vst3, ~/.lv2, ~/.local/bin, the desktop entry and the icon"

# A release version for LV2 hosts: an even minor version.
minor=$(sed -n 's/^\tlv2:minorVersion \([0-9]*\) ;$/\1/p' "$home/.lv2/KAV BRV 720.lv2/dsp.ttl")
[ -n "$minor" ] && [ $((minor % 2)) -eq 0 ] || { echo "the LV2 minor version '$minor' is not even" >&2; exit 1; }

# The installed bundle's presets validate and load in jalv.
"$here/lv2_validate.sh" "$home/.lv2/KAV BRV 720.lv2"
"$here/lv2_in_jalv.sh" "$home/.lv2" "$tool"

# System-wide: any other prefix.
cmake --install "$build" --prefix "$work/usr" >"$work/system.log"
expect_files "$work/usr" bin/brv720 bin/brv720-render share/applications/kav-brv720.desktop \
  "lib/vst3/KAV BRV 720.vst3/Contents/x86_64-linux/KAV BRV 720.so" "${bundle_files[@]/#/lib/lv2/KAV BRV 720.lv2/}"
[ ! -e "$work/usr/../.lv2" ] && [ ! -e "$work/usr/../.vst3" ]
echo "installed system-wide into $work/usr: lib/vst3, lib/lv2, bin, share"

# The Debian package installs under /usr.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/bin/brv720 ./usr/bin/brv720-render "./usr/lib/lv2/KAV BRV 720.lv2/presets.ttl" \
         "./usr/lib/vst3/KAV BRV 720.vst3/Contents/x86_64-linux/KAV BRV 720.so" ./usr/share/applications/kav-brv720.desktop; do
  grep -qF " $f" "$work/contents" || { echo "$(basename "$deb") lacks $f" >&2; cat "$work/contents" >&2; exit 1; }
done
echo "$(basename "$deb") installs under /usr"
