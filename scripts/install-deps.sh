#!/usr/bin/env bash
# Installs the Debian packages that are missing; quick when all are there.
#   scripts/install-deps.sh          what building and running need
#   scripts/install-deps.sh --test   and what the tests need (bench.quick among them)
#   scripts/install-deps.sh --bench  and what bench/run needs
#   scripts/install-deps.sh --windows  and what the Windows edition's cross
#                                    build and its tests under Wine need
#   scripts/install-deps.sh --source PACKAGE DIR
#                                    only Debian's source package PACKAGE,
#                                    unpacked into DIR (once; apt's lists for
#                                    it are kept there too, the system's stay
#                                    as they are)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The deb-src twin of every configured Debian archive entry: the same mirror,
# suites and keys as the binary packages come from.
debian_sources() {  # $1: the deb822 file to write, $2: the one-line file
  local f
  : >"$1"
  : >"$2"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*\/debian(-security)?\/?([ \t]|\n|$)/ {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$1"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /\/debian(-security)?\/? / { $1 = "deb-src"; print }' "$f" >>"$2"
  done
}

if [ "${1:-}" = "--source" ]; then
  package=${2:?install-deps: --source PACKAGE DIR}
  mkdir -p "${3:?install-deps: --source PACKAGE DIR}"
  dir=$(cd "$3" && pwd)
  if compgen -G "$dir/src/$package-*/" >/dev/null; then exit 0; fi
  mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
  debian_sources "$dir/apt/sources.list.d/debian-src.sources" "$dir/apt/sources.list.d/debian-src.list"
  apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$dir/apt/sources.list.d"
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache"
    -o APT::Sandbox::User=root)
  "${apt[@]}" update
  rm -rf "$dir/src.partial"
  mkdir "$dir/src.partial"
  # A mirror may hold the upstream tarball without Debian's packaging of it:
  # the tarball, checked by apt against the archive's index, is then enough
  # to build the library from.
  if ! (cd "$dir/src.partial" && "${apt[@]}" source "$package" 2>"$dir/apt/source.log"); then
    orig=("$dir/src.partial/${package}"_*.orig.tar.*)
    if [ ! -f "${orig[0]}" ]; then
      cat "$dir/apt/source.log" >&2
      echo "install-deps: no source of $package" >&2
      exit 1
    fi
    echo "install-deps: $package unpacked from its upstream tarball"
    tar -xf "${orig[0]}" -C "$dir/src.partial"
  fi
  mv "$dir/src.partial" "$dir/src"
  exit 0
fi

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
