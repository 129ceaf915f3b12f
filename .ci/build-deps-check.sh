#!/usr/bin/env bash
# Checks that debian/control's Build-Depends names the Debian package of every
# pkg-config module and CMake package that the build asks for, so a package
# build on a clean builder (nothing installed by hand) finds them all. Run on a
# machine where the build works: each module is traced to the package that
# ships its file, and that package (or one that depends on it) must be named.
set -euo pipefail
cd "$(dirname "$0")/.."
depends=$(sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' debian/control | sed '$d' |
    sed -e 's/^Build-Depends://' -e 's/<[^>]*>//g' -e 's/([^)]*)//g' | tr ',' '\n' | awk 'NF { print $1 }')
named() {
    local package=${1%%:*}
    grep -qx "$package" <<<"$depends" && return 0
    # A named package that depends on it brings it too (qt6-base-dev brings the Qt modules' files).
    for wanted in $depends; do
        apt-cache depends --important "$wanted" 2>/dev/null | grep -q "Depends: $package\(:.*\)\?$" && return 0
    done
    return 1
}
missing=0
modules=$(grep -rhoE 'pkg_check_modules\([A-Z_]+ REQUIRED IMPORTED_TARGET [a-z0-9_+.-]+' --include=CMakeLists.txt . |
    awk '{ print $NF }' | sort -u)
for module in $modules; do
    file=$(pkg-config --variable=pcfiledir "$module")/$module.pc
    package=$(dpkg -S "$file" | cut -d: -f1 | head -1)
    named "$package" || { echo "build-deps-check: $module ($file) comes from $package, not in Build-Depends"; missing=1; }
done
packages=$(grep -rhoE 'find_package\((Qt6|GTest|Threads|PkgConfig)' --include=CMakeLists.txt . |
    sed 's/find_package(//' | sort -u)
for cmake_package in $packages; do
    case $cmake_package in
    Threads | PkgConfig) continue ;; # CMake's own modules
    esac
    file=$(find /usr/lib /usr/share -path "*cmake/$cmake_package/${cmake_package}Config.cmake" -o \
        -path "*cmake/${cmake_package,,}/${cmake_package}Config.cmake" 2>/dev/null | head -1)
    [ -n "$file" ] || { echo "build-deps-check: no CMake package $cmake_package here"; missing=1; continue; }
    package=$(dpkg -S "$file" | cut -d: -f1 | head -1)
    named "$package" || { echo "build-deps-check: $cmake_package comes from $package, not in Build-Depends"; missing=1; }
done
[ "$missing" = 0 ] && echo "build-deps-check: Build-Depends names every module the build asks for"
exit "$missing"
