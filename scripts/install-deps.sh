#!/usr/bin/env bash
# Installs the Debian packages that are missing; quick when all are there.
#   scripts/install-deps.sh          what building and running need
#   scripts/install-deps.sh --test   and what the tests need (bench.quick among them)
#   scripts/install-deps.sh --bench  and what bench/run needs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here/packages.txt")
for arg in "$@"; do
  case "$arg" in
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
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
