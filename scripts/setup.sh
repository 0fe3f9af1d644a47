#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root).
# Quiet and quick when everything is already there.
set -euo pipefail
pkgs=(qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libsane-dev
      libwmf-dev libjpeg-dev libxcb1-dev xvfb xauth xclip build-essential cmake pkg-config
      libgtest-dev libbenchmark-dev fonts-dejavu-core
      qt6-qpa-plugins x11-utils xdotool imagemagick openbox
      desktop-file-utils appstream poppler-utils dpkg-dev
      qt6-wayland sway grim slurp pipewire dbus dbus-daemon libglib2.0-bin
      xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
fi
