#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that building vantorik and passing
# every one of its tests need, where the machine lacks them, and does nothing
# (not even apt-get update) when all are present. The README's set-up
# commands and .ci/run call it: this is the one list.
#
# As root it installs directly; otherwise through sudo, asking for the
# password where there is a terminal to ask on. Where neither can be done it
# prints the one command to run as root and ends with status 1, before
# anything is built.
set -euo pipefail

# One word per need; "a|b" where Debian and Ubuntu name it differently (the
# first that the package lists know is installed).
packages=(
  # the build: compiler, CMake, FFTW for the recorded-motion analysis
  g++ make cmake pkg-config libfftw3-dev
  # the tests (GoogleTest), the benchmarks (Google Benchmark)
  libgtest-dev libbenchmark-dev
  # the fuzz targets: clang and its libFuzzer runtime (Ubuntu 22.04 ships
  # libFuzzer as a package of its own)
  clang 'libclang-rt-dev|libfuzzer-14-dev'
  # the figure checks (rsvg-convert, xmllint), the fault tests' prlimit and
  # setpriv
  librsvg2-bin libxml2-utils util-linux
  # the man pages: pandoc builds them, man-db's man renders them in CI
  pandoc man-db
  # the Python module, its tests, its examples (matplotlib) and its studies
  # on a Dask cluster (distributed)
  python3-dev python3-pybind11 python3-numpy python3-pytest python3-matplotlib python3-distributed
)

say() { echo "install-deps: $*" >&2; }

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  say "this is not a Debian or Ubuntu system (no dpkg-query or apt-get)."
  say "Install the equivalents of these Debian packages, then build with CMake:"
  say "  ${packages[*]//|/ or }"
  exit 1
fi

installed() {
  local alt
  for alt in ${1//|/ }; do
    case $(dpkg-query -W -f='${db:Status-Abbrev}' "$alt" 2>/dev/null) in
      ii*) return 0 ;;
    esac
  done
  return 1
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

# Who installs: root itself, or sudo without a password, or sudo asking on a
# terminal. Otherwise the command to run, and a stop.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo)
elif command -v sudo >/dev/null && [ -t 0 ]; then
  say "installing ${missing[*]//|/ or } needs root: sudo asks for your password"
  as_root=(sudo)
else
  say "missing: ${missing[*]//|/ or }"
  say "installing them needs root, and there is no sudo that can be used here. As root, run:"
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]%%|*}" >&2
  say "then run this script again."
  exit 1
fi

as_root() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@"; }
failed() {
  say "$1 failed (above). As root, run:"
  echo "  apt-get update && apt-get install -y --no-install-recommends ${chosen[*]:-${missing[*]%%|*}}" >&2
  exit 1
}

echo "install-deps: installing ${missing[*]//|/ or }"
chosen=()
as_root apt-get update -q || failed "apt-get update"
# Of each set of alternatives, the first the updated lists know.
for p in "${missing[@]}"; do
  pick=${p%%|*}
  for alt in ${p//|/ }; do
    if apt-cache show "$alt" >/dev/null 2>&1; then
      pick=$alt
      break
    fi
  done
  chosen+=("$pick")
done
as_root apt-get install -y -q --no-install-recommends "${chosen[@]}" || failed "apt-get install"

still=()
for p in "${packages[@]}"; do
  installed "$p" || still+=("$p")
done
if ((${#still[@]})); then
  say "apt-get ended without installing: ${still[*]//|/ or }"
  exit 1
fi
echo "install-deps: all ${#packages[@]} packages present"
