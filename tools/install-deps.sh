#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# and those named on its command line.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libpugixml-dev libgtest-dev nettle-dev
          libmicrohttpd-dev libgnutls28-dev libyaml-cpp-dev nlohmann-json3-dev
          iproute2 util-linux fonts-wqy-microhei locales qt6-translations-l10n curl python3 openssl
          dbus-daemon "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
fi
# promtool checks the exporter's output; the tests use a parser of their own without it.
if ! command -v promtool >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq prometheus || echo "install-deps: no promtool" >&2
fi
# A Chinese narrow-encoding locale, for the tests of the locale's narrow text.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.gb18030$'; then
    localedef -i zh_CN -f GB18030 zh_CN.GB18030 || echo "install-deps: no zh_CN.GB18030 locale" >&2
fi
