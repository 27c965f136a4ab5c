# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELMORA_BUILD=${VELMORA_BUILD:-$VELMORA_ROOT/build}
# ccache keys on paths relative to the checkout, so every clone shares one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VELMORA_ROOT}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-16G}
# With debug info ccache would also key every object on the folder it is built
# in, so a fresh clone (or another build folder) would compile everything again.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Debian packages the native build and its tests need.
VELMORA_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev xvfb xauth
  nlohmann-json3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libqpdf-dev
  fonts-noto-core fonts-dejavu-core
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the given Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_native() {
  ensure_packages "${VELMORA_PACKAGES[@]}"
  cmake -S "$VELMORA_ROOT" -B "$VELMORA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$VELMORA_BUILD" -j"$(nproc)"
}

# --- Windows build check: mingw-w64 cross compiler and Wine --------------------
# Wanted by scripts/test only. A machine that cannot install them still runs
# the native suites; CTest then shows the Windows check as skipped.
VELMORA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev wine64)

ensure_windows_packages() {
  if ! ensure_packages "${VELMORA_WINDOWS_PACKAGES[@]}"; then
    echo "Windows build check skipped: cannot install ${VELMORA_WINDOWS_PACKAGES[*]}" >&2
  fi
}

# --- Fuzzing: clang with its libFuzzer run time ----------------------------------
# Wanted by scripts/test only; without them CTest shows the fuzz tests as skipped.
VELMORA_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ensure_fuzz_packages() {
  if ! ensure_packages "${VELMORA_FUZZ_PACKAGES[@]}"; then
    echo "Fuzz tests skipped: cannot install ${VELMORA_FUZZ_PACKAGES[*]}" >&2
  fi
}
