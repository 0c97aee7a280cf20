#!/usr/bin/env bash
# Installs the Debian packages that are missing; quick when all are there.
#   scripts/install-deps.sh          what building and running need
#   scripts/install-deps.sh --test   and what the tests need (bench.quick among them)
#   scripts/install-deps.sh --bench  and what bench/run needs
#   scripts/install-deps.sh --windows  and what the Windows edition's cross
#                                    build and its tests under Wine need
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here/packages.txt")
windows=false
for arg in "$@"; do
  case "$arg" in
    --windows) lists+=("$here/packages-windows.txt"); windows=true ;;
    --test) lists+=("$here/packages-test.txt" "$here/packages-bench.txt") ;;
    --bench) lists+=("$here/packages-bench.txt") ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

wanted=$(grep -hv '^\s*\(#\|$\)' "${lists[@]}" | sort -u)
# One query for all: it names the installed ones, and stays silent on
# packages this machine has never heard of.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $wanted 2>/dev/null |
  awk '$2 == "installed" {print $1}' | sort -u) || true
mapfile -t missing < <(comm -23 <(printf '%s\n' $wanted) <(printf '%s\n' $installed))

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its code page from the locale: MS Sans Serif draws Cyrillic only
# under a Russian one.
if $windows && ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "Building the locale ru_RU.UTF-8"
  "${sudo[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
