#!/usr/bin/env bash
# The install tree and the packages, as a user gets them.
#   check_install.sh tree    BUILD_DIR SOURCE_DIR      cmake --install into a temporary prefix
#   check_install.sh deb     BUILD_DIR SOURCE_DIR      cpack, then the package's contents, and
#                                                      the demo run from a throw-away root
#   check_install.sh lintian BUILD_DIR SOURCE_DIR      cpack, then lintian and the licence text
#   check_install.sh voices  BUILD_DIR SOURCE_DIR ZIP  the voice pack the build made
#   check_install.sh windows BUILD_DIR SOURCE_DIR      the Windows zip, around stand-ins of the
#                                                      two programs (skipped without mingw-w64)
set -euo pipefail
mode=$1 build=$2 src=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/wp-install-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# A step that stops the script should say which one it was.
trap 'echo "FAIL: line $LINENO stopped the check: $BASH_COMMAND" >&2' ERR

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

programs=(wireprobe wireprobe-demo wireprobe-lines make-voices)

# Polls `cmd` until it succeeds or `seconds` pass.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# Whether process $1 has ended (gone, or a zombie not yet waited for).
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

# The checks that hold for any tree with the installed files under $1/usr.
check_tree() {
  local usr=$1/usr
  local p
  for p in "${programs[@]}"; do
    [ -x "$usr/bin/$p" ] || fail "bin/$p is not installed as a program"
    local page=$usr/share/man/man1/$p.1.gz
    if [ ! -f "$page" ]; then
      fail "$p has no man page"
      continue
    fi
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page of $p: $warnings"
    local shown
    shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
    grep -A1 "^NAME" <<<"$shown" | grep -E "^ +$p +- " >/dev/null || fail "man page of $p does not name it"
  done
  ok "programs and their man pages"

  local entry exec icon
  for entry in wireprobe wireprobe-demo; do
    local file=$usr/share/applications/$entry.desktop
    if ! desktop-file-validate "$file"; then fail "$entry.desktop does not validate"; continue; fi
    icon=$(sed -n 's/^Icon=//p' "$file")
    # The entry's own Exec and its actions'.
    for exec in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file"); do
      [ -x "$usr/bin/$exec" ] || fail "$entry.desktop starts $exec, which is not installed"
    done
    grep -q '^Exec=[^ ]* .*--far-end$' "$file" || fail "$entry.desktop has no action with --far-end"
    for size in 16 32; do
      [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
        fail "$entry.desktop shows icon $icon, which has no ${size}px PNG"
    done
  done
  ok "desktop entries"

  local metainfo=$usr/share/metainfo/org.wireprobe.wireprobe.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "the metainfo does not validate"
  grep -q '<launchable type="desktop-id">wireprobe.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch wireprobe.desktop"
  ok "metainfo"

  for size in 16 32; do
    local png=$usr/share/icons/hicolor/${size}x${size}/apps/wireprobe.png
    [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] ||
      fail "icon $png is not a ${size}px PNG"
    # The PNG is the XPM source, pixel for pixel, transparency included.
    [ "$(compare -metric AE "$src/window/icon/wireprobe$size.xpm" "$png" null: 2>&1)" = 0 ] ||
      fail "icon $png differs from window/icon/wireprobe$size.xpm"
  done
  ok "icons"
}

check_install_tree() {
  cmake --install "$build" --prefix "$work/usr" >"$work/install.log" || {
    cat "$work/install.log"
    fail "cmake --install"
    return
  }
  check_tree "$work"
  # The installed monitor runs on its own, away from the build tree.
  mkdir -p "$work/empty-map"
  local listed
  listed=$("$work/usr/bin/wireprobe-lines" --device-map "$work/empty-map") || true
  grep -q "No serial port found" <<<"$listed" || fail "the installed wireprobe-lines does not run"
}

# Makes the package as a user would, into $deb.
deb=
make_package() {
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack"
    return 1
  }
  local debs=("$work"/pkg/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb"; return 1; }
  deb=${debs[0]}
  echo "package: $(basename "$deb")"
}

check_package() {
  make_package || return 0

  # Control fields.
  [ "$(dpkg-deb -f "$deb" Package)" = wireprobe ] || fail "the package is not named wireprobe"
  local depends summary
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsdl2 libsndfile1 qt6-qpa-plugins; do
    grep -q "\\b$lib" <<<"$depends" || fail "Depends lacks $lib"
  done
  # Read whole: dpkg-deb writes a line at a time, and a reader that leaves
  # early would kill it with SIGPIPE, which pipefail turns into a failure.
  summary=$(dpkg-deb -f "$deb" Description)
  summary=${summary%%$'\n'*}
  [ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "short description '$summary'"
  [ "$(dpkg-deb -f "$deb" Suggests)" = qt6-wayland ] || fail "the package does not suggest qt6-wayland"
  ok "control fields"

  # The package holds exactly what cmake --install puts under /usr, owned by
  # root, programs executable and everything else not.
  DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
  (cd "$work/staged" && find . -type f | sort) >"$work/staged.list"
  dpkg-deb -c "$deb" >"$work/contents"
  awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort >"$work/package.list"
  diff -u "$work/staged.list" "$work/package.list" || fail "the package's files differ from the install tree"
  awk '$2 != "root/root" {print}' "$work/contents" | grep . && fail "files not owned by root"
  awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {print}' "$work/contents" | grep . &&
    fail "programs that are not 0755"
  awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" {print}' "$work/contents" | grep . &&
    fail "data files that are not 0644"
  ok "package contents"

  # The postinst tells how to join dialout and changes nothing: any tool that
  # could change a group is replaced by one that notes its call.
  dpkg-deb -e "$deb" "$work/control"
  [ -x "$work/control/postinst" ] || fail "no executable postinst"
  mkdir -p "$work/fakebin"
  for tool in usermod gpasswd adduser addgroup groupmod chgrp chmod chown setfacl; do
    printf '#!/bin/sh\necho %s "$@" >>%s/changed\n' "$tool" "$work" >"$work/fakebin/$tool"
    chmod +x "$work/fakebin/$tool"
  done
  local group_before told
  group_before=$(sha256sum /etc/group)
  told=$(PATH="$work/fakebin:$PATH" "$work/control/postinst" configure)
  [ -e "$work/changed" ] && fail "postinst ran: $(cat "$work/changed")"
  [ "$(sha256sum /etc/group)" = "$group_before" ] || fail "postinst changed /etc/group"
  grep -q 'usermod -aG dialout' <<<"$told" || fail "postinst does not tell how to join dialout: $told"
  ok "postinst"

  # Unpacked into a throw-away root, the demo starts, counts its box and ends
  # through its exit control, with the port closed.
  dpkg -x "$deb" "$work/root"
  check_tree "$work/root"
  ldd "$work/root/usr/bin/"wireprobe* | grep 'not found' && fail "unresolved libraries"
  run_demo "$work/root/usr/bin/wireprobe-demo"
}

# lintian's every remark is shown; only its errors fail the check.
check_lintian() {
  make_package || return 0
  local report
  report=$(lintian --fail-on none --display-info --pedantic "$deb" 2>&1) || {
    echo "$report"
    fail "lintian did not run"
    return
  }
  echo "lintian says:"
  echo "$report"
  grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
  # Built with the distribution's hardening, as every program of it is.
  grep ' hardening-' <<<"$report" && fail "lintian finds programs without hardening"

  # The licence in the copyright file is LICENSE's, word for word.
  dpkg-deb -x "$deb" "$work/root"
  local copyright=$work/root/usr/share/doc/wireprobe/copyright
  [ -f "$copyright" ] || { fail "the package has no copyright file"; return; }
  awk '/^License: / {licence = 1; next} /^[^ ]/ {licence = 0}
       licence && /^ / {sub(/^ /, ""); if ($0 == ".") $0 = ""; print}' "$copyright" >"$work/licence"
  sed -n '/^Permission/,$p' "$src/LICENSE" | diff -u - "$work/licence" ||
    fail "the copyright file's licence differs from LICENSE"
  local holder
  holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
  grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name LICENSE's holder '$holder'"

  # A new version has its changelog entry and its AppStream release.
  local version newest
  version=$(dpkg-deb -f "$deb" Version)
  newest=$(zcat "$work/root/usr/share/doc/wireprobe/changelog.gz")
  newest=${newest%%$'\n'*}
  [[ $newest == "wireprobe ($version) "* ]] ||
    fail "the changelog's newest entry is not version $version: $newest"
  grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/org.wireprobe.wireprobe.metainfo.xml" ||
    fail "the metainfo has no release $version"
  ok "lintian, the licence and the version"
}

# The voice pack holds 0.wav to 255.wav at its top, each a sound of its own,
# and the build does not make it again.
check_voice_pack() {
  local zip=$1
  [ -f "$zip" ] || { fail "no voice pack at $zip"; return; }
  unzip -Z1 "$zip" | sort >"$work/voices.list"
  for ((n = 0; n <= 255; n++)); do echo "$n.wav"; done | sort >"$work/wanted.list"
  diff -u "$work/wanted.list" "$work/voices.list" ||
    fail "the voice pack does not hold exactly 0.wav to 255.wav"
  unzip -q "$zip" -d "$work/voices"
  local n type seconds
  for ((n = 0; n <= 255; n++)); do
    type=$(soxi -t "$work/voices/$n.wav" 2>/dev/null) || type=none
    seconds=$(soxi -D "$work/voices/$n.wav" 2>/dev/null) || seconds=0
    [ "$type" = wav ] && awk -v s="$seconds" 'BEGIN {exit !(s >= 0.2)}' ||
      fail "$n.wav in the voice pack is no spoken WAV (type $type, $seconds s)"
  done
  [ "$(cd "$work/voices" && md5sum -- *.wav | awk '{print $1}' | sort -u | wc -l)" -eq 256 ] ||
    fail "the voice pack holds the same sound under several numbers"
  if [ -f "$build/build.ninja" ]; then
    local again
    again=$(ninja -C "$build" -n "$zip" 2>&1) || true
    grep -q 'no work to do' <<<"$again" || fail "the build would make the voice pack again: $again"
  fi
  ok "voice pack"
}

# A Windows user's zip: the two programs, the page's DLL, README.txt and LICENSE.txt at the
# top, the texts with CR LF line ends. install/windows is added to a small
# cross-built project whose two programs and DLL stand in for the real ones.
# Whether two programs hold the same code: the zip's are stripped copies.
same_code() {
  local objcopy=${compiler%g++}objcopy
  "$objcopy" -O binary --only-section=.text "$1" "$work/a.text" &&
    "$objcopy" -O binary --only-section=.text "$2" "$work/b.text" &&
    cmp -s "$work/a.text" "$work/b.text"
}

has_debug_info() {
  local sections
  sections=$("${compiler%g++}objdump" -h "$1")
  grep -q ' \.debug_' <<<"$sections"
}

check_windows_zips() {
  local arch compiler built=0
  for arch in win64:x86_64-w64-mingw32-g++ win32:i686-w64-mingw32-g++; do
    compiler=${arch#*:} arch=${arch%%:*}
    command -v "$compiler" >/dev/null || { echo "skipped $arch: no $compiler"; continue; }
    built=$((built + 1))
    local project=$work/$arch tree=$work/$arch/build
    mkdir -p "$project"
    printf 'int main() { return %s; }\n' 0 >"$project/program.cpp"
    printf 'int main() { return %s; }\n' 1 >"$project/demo.cpp"
    printf 'int page() { return %s; }\n' 3 >"$project/farend.cpp"
    cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(wireprobe VERSION 9.8.7 LANGUAGES CXX)
add_executable(wireprobe program.cpp)
add_executable(wireprobe-demo demo.cpp)
add_library(wireprobe-farend SHARED farend.cpp)
set_target_properties(wireprobe-farend PROPERTIES PREFIX "")
add_subdirectory($src/install/windows windows)
CMAKE
    # Built with debugging information, as the real ones are.
    if ! cmake -S "$project" -B "$tree" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
      -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS=-g >"$work/$arch.log" 2>&1 ||
      ! cmake --build "$tree" >>"$work/$arch.log" 2>&1; then
      cat "$work/$arch.log"
      fail "$arch: a cross-built project with install/windows does not build"
      continue
    fi
    local zip=$tree/package/wireprobe-9.8.7-$arch.zip
    [ -f "$zip" ] || { fail "$arch: no $zip"; continue; }
    unzip -Z1 "$zip" | sort >"$work/$arch.list"
    printf '%s\n' LICENSE.txt README.txt wireprobe-demo.exe wireprobe-far-end.cmd wireprobe-farend.dll \
      wireprobe.exe |
      sort | diff -u - "$work/$arch.list" ||
      fail "$arch: the zip holds other files"
    local got=$work/$arch/unzipped
    unzip -q "$zip" -d "$got"
    same_code "$got/wireprobe.exe" "$tree/wireprobe.exe" || fail "$arch: wireprobe.exe is not the program built"
    same_code "$got/wireprobe-demo.exe" "$tree/wireprobe-demo.exe" ||
      fail "$arch: wireprobe-demo.exe is not the demo built"
    same_code "$got/wireprobe-farend.dll" "$tree/wireprobe-farend.dll" ||
      fail "$arch: wireprobe-farend.dll is not the page's DLL built"
    local exe
    for exe in wireprobe.exe wireprobe-demo.exe wireprobe-farend.dll; do
      has_debug_info "$tree/$exe" || fail "$arch: the stand-in $exe was built without debugging information"
      ! has_debug_info "$got/$exe" || fail "$arch: the zip's $exe is not stripped"
    done
    local text
    for text in README.txt LICENSE.txt; do
      [ "$(head -c 3 "$got/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
        fail "$arch: $text does not start with a byte order mark"
      grep -q $'[^\r]$' "$got/$text" && fail "$arch: $text has lines without CR LF"
      [ "$(tail -c 2 "$got/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
        fail "$arch: $text does not end its last line"
    done
    [ "$(cat "$got/wireprobe-far-end.cmd")" = $'@start "" "%~dp0wireprobe.exe" --far-end\r' ] ||
      fail "$arch: wireprobe-far-end.cmd does not start wireprobe.exe --far-end"
    tail -c +4 "$got/LICENSE.txt" | tr -d '\r' | diff -u "$src/LICENSE" - ||
      fail "$arch: LICENSE.txt is not LICENSE"
    grep -q 'wireprobe 9\.8\.7' "$got/README.txt" || fail "$arch: README.txt does not name the version"
    grep -q 'wireprobe-voices-ru-9\.8\.7\.zip' "$got/README.txt" ||
      fail "$arch: README.txt does not name the voice pack"
    grep '@' "$got/README.txt" && fail "$arch: README.txt keeps a placeholder"
    # Packed once: a second build has nothing to do.
    cmake --build "$tree" | grep -q 'no work to do' || fail "$arch: a second build packs the zip again"
    # And packed anew when a program changes, so the zip never holds an old one.
    printf 'int main() { return %s; }\n' 2 >"$project/program.cpp"
    cmake --build "$tree" >>"$work/$arch.log" 2>&1 || fail "$arch: the rebuild failed"
    unzip -p "$zip" wireprobe.exe >"$work/$arch/rebuilt.exe"
    same_code "$work/$arch/rebuilt.exe" "$tree/wireprobe.exe" ||
      fail "$arch: after a rebuild the zip still holds the old wireprobe.exe"
    ok "$arch zip"
  done
  # Without a cross compiler there is nothing to check: ctest shows it as skipped.
  [ $built -gt 0 ] || exit 77
}

run_demo() {
  local demo=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 30 grep -q '[0-9]' "$work/display" || { fail "Xvfb did not start"; return; }
  DISPLAY=:$(head -1 "$work/display")
  export DISPLAY
  mkdir -p "$work/home"
  (cd "$work" && HOME="$work/home" SDL_AUDIODRIVER=dummy exec "$demo" --wires 3 --probe none \
    </dev/null >"$work/demo.out" 2>"$work/demo.err") &
  local demo_pid=$!
  pids+=("$demo_pid")
  local title='^Прозвонка кабеля из 3 проводников $'
  if ! wait_for 60 xdotool search --onlyvisible --name "$title" >"$work/window"; then
    cat "$work/demo.err"
    fail "the demo's window never showed the count of 3 wires"
    return
  fi
  # The exit control, at the middle of its panel; clicked again should the
  # first click come before the window takes input.
  local window end=$((SECONDS + 60))
  window=$(head -1 "$work/window")
  until ended "$demo_pid"; do
    [ $SECONDS -lt $end ] || { fail "the demo did not end on exit"; return; }
    xdotool mousemove --window "$window" 732 16 click 1 || true
    wait_for 3 ended "$demo_pid" || true
  done
  local status=0
  wait "$demo_pid" || status=$?
  [ $status -eq 0 ] || fail "the demo ended with status $status: $(cat "$work/demo.err")"
  grep -qx 'DTR off, RTS off' "$work/demo.out" || fail "the demo left its lines: $(cat "$work/demo.out")"
  ok "the demo from the package ran and ended through its exit control"
}

case $mode in
  tree) check_install_tree ;;
  deb) check_package ;;
  lintian) check_lintian ;;
  voices) check_voice_pack "$4" ;;
  windows) check_windows_zips ;;
  *) echo "usage: $0 tree|deb|lintian|windows BUILD_DIR SOURCE_DIR | voices BUILD_DIR SOURCE_DIR ZIP" >&2; exit 2 ;;
esac
[ $failures -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
