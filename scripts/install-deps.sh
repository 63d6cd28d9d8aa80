#!/usr/bin/env bash
# Installs what building, running and testing VelmorinPDF needs on Debian 12.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-l10n-tools qt6-translations-l10n libqt6svg6 libqt6opengl6-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base
  qtkeychain-qt6-dev qcoro-qt6-dev
  libqpdf-dev qpdf libdeflate-dev poppler-utils libjpeg-dev zlib1g-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-script-latn
  fonts-material-design-icons-iconfont fonts-roboto fonts-noto-color-emoji
  libx11-dev locales xvfb xauth x11-utils xdotool imagemagick gnome-keyring libsecret-tools dbus dbus-x11
  openjdk-17-jre-headless
  mingw-w64 g++-mingw-w64-x86-64
  ghostscript img2pdf time libclang-rt-14-dev clang-14
  xdg-utils procps curl xclip valgrind python3
)

# One query for every package; those not reported as installed are missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^pt_BR.utf8$'; then
  sed -i 's/^# *pt_BR.UTF-8 UTF-8/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# Firebase emulators, pinned by the committed lockfile.
if [ -f tools/firebase/package-lock.json ] && [ ! -x tools/firebase/node_modules/.bin/firebase ]; then
  (cd tools/firebase && npm ci --no-audit --no-fund --loglevel=error)
fi
# The modules of the local aiAssist that the Functions emulator runs (also used by the tests' own
# function), pinned by functions/package-lock.json.
if [ -f functions/package-lock.json ] && [ ! -d functions/node_modules/firebase-functions ]; then
  (cd functions && npm ci --no-audit --no-fund --loglevel=error)
fi
