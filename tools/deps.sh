# Sourced by tools/test and tools/run: installs the Debian packages the build,
# the program and the tests need, only those missing. Root installs directly
# (CI), anyone else through sudo.
VX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libisofs-dev libburn-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils xvfb xauth xdotool x11-utils openbox fonts-dejavu-core xorriso
  qt6-translations-l10n
)

vx_ensure_packages() {
  local missing=()
  for p in "${VX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# VX_JOBS limits the build's jobs (default: every core). After the top
# folder, the targets to build (with what they need); none: every target.
vx_build() {
  local top="$1"
  shift
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$top/build" -j "${VX_JOBS:-$(nproc)}" ${1:+--target "$@"}
}
