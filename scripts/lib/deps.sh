# Packages the build and the tests need, from Debian's archive.
# Installing is skipped when every package is already present, so a second run is quick.
MORVANE_BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libtinyxml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libmpg123-dev
  # Speech sped up and slowed down with its pitch kept (Apache-2.0).
  libsonic-dev
  # The decoders the mixer plays Ogg Vorbis, Opus and FLAC with, for lengths without SDL.
  libvorbis-dev libopusfile-dev libflac-dev
  qt6-base-dev libgl-dev
  # The window notices its X window destroyed by another client (xcb's event layout); the test's
  # own X client that destroys it.
  libxcb1-dev
  sox libsox-fmt-mp3 lame
  # Opus fixtures for the audio tests (sox does not write Opus).
  opus-tools
  pulseaudio pulseaudio-utils
  # The real channels drop what the sound server holds unheard when a pause is pressed.
  libpulse-dev
  locales
  help2man librsvg2-bin
  libxml2-utils
)

# scripts/package and scripts/check-package: the package's dependencies read from the programs,
# and the checks of the package and its desktop files.
MORVANE_PACKAGE_PACKAGES=(dpkg-dev file lintian desktop-file-utils appstream)

# Only samples/make needs these: the sample stories it makes are committed, so playing and
# testing them needs none of them.
MORVANE_SAMPLE_PACKAGES=(espeak-ng sox lame)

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

# A locale with a decimal comma, so tests can show that story times and the clock ignore it.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
}

# The screen reader test's desktop (tests/screen-reader): an X server and its key sender, the
# session and accessibility buses, a sound server, speech and Orca. Installed with the build
# packages, so that scripts/test runs it on a clean machine too.
MORVANE_SCREEN_READER_PACKAGES=(
  orca python3-pyatspi at-spi2-core speech-dispatcher speech-dispatcher-espeak-ng
  xvfb xdotool dbus-daemon pulseaudio pulseaudio-utils
)
MORVANE_BUILD_PACKAGES+=("${MORVANE_SCREEN_READER_PACKAGES[@]}")

# The media controls' test runs on a private session bus (dbus-run-session).
MORVANE_BUILD_PACKAGES+=(dbus-daemon)

# The browser build (scripts/web): Debian's emscripten, dpkg-dev for `apt-get source` of TinyXML,
# and the browser its tests drive. node and npm come with emscripten's nodejs on a fresh
# machine; a node installed otherwise, with its own npm, is kept.
MORVANE_WEB_PACKAGES=(emscripten dpkg-dev chromium ca-certificates brotli)

install_web_deps() {
  install_packages "${MORVANE_WEB_PACKAGES[@]}"
  command -v npm >/dev/null || install_packages npm
}
