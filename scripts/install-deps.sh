#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need.
# Does nothing when every package is there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-webengine-dev qt6-image-formats-plugins libqt6svg6
  libglib2.0-dev libgl-dev libicu-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  fonts-noto-cjk fonts-noto-color-emoji adwaita-icon-theme qt6-translations-l10n shared-mime-info desktop-file-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-apps x11-utils xclip imagemagick libxtst-dev
  trash-cli libglib2.0-bin gvfs dbus-daemon
  udisks2 udev gvfs-backends gvfs-fuse lsof openssh-server openssh-client openssl
  dosfstools fusefat exfatprogs exfat-fuse
  at-spi2-core python3-pyatspi
  file lintian appstream xdg-utils xdotool
  libpoppler-qt6-dev python3-gi gir1.2-gnomedesktop-3.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
