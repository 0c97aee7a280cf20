#!/usr/bin/env bash
# Installs the Debian packages that are missing; quick when all are there.
#   scripts/install-deps.sh          what building and running need
#   scripts/install-deps.sh --test   and what the tests need
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here/packages.txt")
for arg in "$@"; do
  case "$arg" in
    --test) lists+=("$here/packages-test.txt") ;;
    --bench) lists+=("$here/packages-test.txt") ; [ -f "$here/packages-bench.txt" ] && lists+=("$here/packages-bench.txt") ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

wanted=$(grep -hv '^\s*\(#\|$\)' "${lists[@]}" | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
