#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts wireprobe.
#   ./run.sh              the tester on the machine's serial ports
#   ./run.sh demo ARGS    the same window on a simulated box (see --help)
#   ./run.sh windows      the Windows edition, cross-built into build-win64/
#                         and build-win32/
#   ./run.sh windows demo ARGS   and its demo under Wine, in the Wine sandbox
set -euo pipefail
cd "$(dirname "$0")"
# The program itself takes no arguments: a word we do not know is a slip, and
# is never passed on to it.
case "${1:-}" in
  "" | demo) ;;
  windows)
    case "${2:-}" in
      "" | demo) ;;
      *) echo "run.sh: unknown argument '$2' (try: ./run.sh windows, ./run.sh windows demo)" >&2; exit 2 ;;
    esac
    ;;
  *) echo "run.sh: unknown argument '$1' (try: ./run.sh, ./run.sh demo --help, ./run.sh windows)" >&2; exit 2 ;;
esac
if [ "${1:-}" = "windows" ]; then
  scripts/install-deps.sh --windows
  scripts/build-windows
  if [ "${2:-}" = "demo" ]; then
    shift 2
    demo="$PWD/build-win64/bin/wireprobe-demo.exe"
    if [ ! -e "$demo" ]; then
      echo "run.sh: the Windows build made no $demo" >&2
      exit 1
    fi
    # Every Wine process runs in the sandbox: Wine would take this machine's
    # serial ports (the console among them) as COM ports otherwise.
    exec scripts/wine-sandbox --prefix "$PWD/build-win64/wine-prefix" -- wine "$demo" "$@"
  fi
  echo "The Windows edition is in build-win64/bin and build-win32/bin"
  exit 0
fi
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target wireprobe wireprobe-demo
if [ "${1:-}" = "demo" ]; then
  shift
  # The demo speaks its wire numbers as the program does: N.wav from the
  # folder it runs in. That is the user's own recordings (--voices FOLDER,
  # relative to where run.sh was started) or a pack made once into the cache.
  if [ "${1:-}" = "--voices" ]; then
    [ $# -ge 2 ] || { echo "run.sh: --voices wants a folder" >&2; exit 2; }
    voices=$(cd "$OLDPWD" && cd "$2" && pwd)
    shift 2
  else
    voices="${XDG_CACHE_HOME:-$HOME/.cache}/wireprobe/voices"
    for ((n = 0; n <= 255; n++)); do
      if [ ! -s "$voices/$n.wav" ]; then
        echo "Making the spoken wire numbers (once) into $voices"
        tools/make-voices --quiet "$voices"
        break
      fi
    done
  fi
  demo="$PWD/build/bin/wireprobe-demo"
  cd "$voices"
  exec "$demo" "$@"
fi
exec build/bin/wireprobe
