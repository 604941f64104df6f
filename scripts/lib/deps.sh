# Packages the build and the tests need, from Debian's archive.
# Installing is skipped when every package is already present, so a second run is quick.
MORVANE_BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libtinyxml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev
  qt6-base-dev libgl-dev
  sox libsox-fmt-mp3 lame
  pulseaudio pulseaudio-utils
)

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

install_build_deps() { install_packages "${MORVANE_BUILD_PACKAGES[@]}"; }
