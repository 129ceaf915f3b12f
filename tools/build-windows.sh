#!/usr/bin/env bash
# Builds the Windows deliverables with mingw-w64: build-win32/ (i686) and build-win64/ (x86_64), or only the
# architecture named. Libraries that Debian ships only for Linux are built for Windows from Debian's own
# source packages (GoogleTest from /usr/src/googletest) into a cache outside the repository
# (ORV_WIN_DEPS_CACHE, by default /var/cache/orvmonitor/win-deps), rebuilt only when their source version
# changes. Each build then makes a zip and an installer of its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${ORV_WIN_DEPS_CACHE:-/var/cache/orvmonitor/win-deps}
jobs=$(nproc)
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)
for arch in "${archs[@]}"; do
    case $arch in i686 | x86_64) ;; *) echo "usage: $0 [i686|x86_64]" >&2; exit 2 ;; esac
done

# What the Linux build needs too: the Windows network checks run against the Linux panel-sim.
install_tools() {
    dpkg --print-foreign-architectures | grep -qx i386 || { dpkg --add-architecture i386 && apt_get update -qq; }
    ./tools/install-deps.sh dpkg-dev make zip nsis ccache mingw-w64 g++-mingw-w64-i686-posix \
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix wine wine64 wine32:i386
}

# The program's icon is made from its SVG file at build time; its window is looked at on a virtual X display.
install_window_tools() {
    ./tools/install-deps.sh librsvg2-bin icoutils xvfb x11-utils
}

# Source packages come from the Debian archive the machine is configured with: its deb entries, as deb-src.
enable_sources() {
    local list=/etc/apt/sources.list.d/orvmonitor-deb-src
    [ -e "$list.list" ] || [ -e "$list.sources" ] && return 0
    if { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
        grep -qE '^(deb-src |Types:.*deb-src)'; then
        return 0
    fi
    local file lines="" stanzas=""
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$file" ] && lines+=$(sed -n 's/^deb \(.*\)/deb-src \1/p' "$file")$'\n'
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] && grep -q '^Types: deb$' "$file" && stanzas+=$(sed 's/^Types: deb$/Types: deb-src/' "$file")$'\n\n'
    done
    printf '%s' "$lines" >"$list.list"
    printf '%s' "$stanzas" >"$list.sources"
    apt_get update -qq
}

# The version apt-get source would fetch.
source_version() {
    apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}

# Unpacks one source package into $work and prints its folder.
unpack_source() {
    local package=$1 version=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt_get source -qq "$package=$version" >/dev/null)
    find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

configure_autotools() {
    local source=$1 host=$2 prefix=$3
    shift 3
    (cd "$source" && CC=$host-gcc-posix CXX=$host-g++-posix ./configure -q --host="$host" --prefix="$prefix" \
        --enable-static --disable-shared "$@")
}

build_pugixml() {
    local source=$1 host=$2 prefix=$3 arch=$4
    cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DORV_WINDOWS_ARCH="$arch" \
        -DORV_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DPUGIXML_BUILD_TESTS=OFF -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
    cmake --build "$source/build" -j "$jobs" >/dev/null
    cmake --install "$source/build" >/dev/null
}

# orvlink's web configuration file.
build_yamlcpp() {
    local source=$1 host=$2 prefix=$3 arch=$4
    cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DORV_WINDOWS_ARCH="$arch" \
        -DORV_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DYAML_BUILD_SHARED_LIBS=OFF \
        -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
    cmake --build "$source/build" -j "$jobs" >/dev/null
    cmake --install "$source/build" >/dev/null
}

# Only the symmetric part of nettle: no GMP for Windows here, and the library needs DES and SHA-2 alone.
build_nettle() {
    local source=$1 host=$2 prefix=$3
    configure_autotools "$source" "$host" "$prefix" --disable-public-key --disable-documentation \
        --disable-openssl --disable-assembler --libdir="$prefix/lib"
    make -C "$source" -s -j "$jobs" libnettle.a >/dev/null
    make -C "$source" -s install-headers install-pkgconfig >/dev/null
    install -m 644 "$source/libnettle.a" "$prefix/lib/"
}

# The exporter's HTTP server; no TLS library is built for Windows.
build_microhttpd() {
    local source=$1 host=$2 prefix=$3
    configure_autotools "$source" "$host" "$prefix" --disable-https --disable-doc --disable-examples \
        --disable-curl --libdir="$prefix/lib"
    make -C "$source/src/microhttpd" -s -j "$jobs" >/dev/null
    make -C "$source/src/microhttpd" -s install >/dev/null
    make -C "$source/src/include" -s install >/dev/null
    make -C "$source" -s install-pkgconfigDATA >/dev/null
}

build_googletest() {
    local source=$1 host=$2 prefix=$3 arch=$4
    cmake -S "$source" -B "$(dirname "$source")/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DORV_WINDOWS_ARCH="$arch" \
        -DORV_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
        -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
    cmake --build "$(dirname "$source")/build" -j "$jobs" >/dev/null
    cmake --install "$(dirname "$source")/build" >/dev/null
}

# One library into the architecture's prefix, unless this version is there already.
dependency() {
    local package=$1 builder=$2 arch=$3 host=$arch-w64-mingw32 prefix=$cache/$arch version source work
    if [ "$package" = googletest ]; then
        version=$(dpkg-query -W -f='${Version}' googletest)
    else
        version=$(source_version "$package")
        [ -n "$version" ] || { echo "build-windows: no source package $package" >&2; exit 1; }
    fi
    local stamp=$prefix/stamps/$package-$version
    [ -e "$stamp" ] && return 0
    echo "build-windows: building $package $version for $arch"
    work=$cache/work/$arch-$package
    if [ "$package" = googletest ]; then
        rm -rf "$work" && mkdir -p "$work" && cp -r /usr/src/googletest "$work/googletest"
        source=$work/googletest
    else
        source=$(unpack_source "$package" "$version" "$work")
    fi
    mkdir -p "$prefix/stamps"
    "$builder" "$source" "$host" "$prefix" "$arch"
    rm -f "$prefix/stamps/$package-"*
    touch "$stamp"
    rm -rf "$work"
}

dependencies() {
    local arch=$1
    dependency pugixml build_pugixml "$arch"
    dependency nettle build_nettle "$arch"
    dependency libmicrohttpd build_microhttpd "$arch"
    dependency yaml-cpp build_yamlcpp "$arch"
    dependency googletest build_googletest "$arch"
}

# Qt 6 for mingw-w64 (64 bits only): ORV_QT_MINGW, else the shared one beside the checkout, else built here
# from Debian's qt6-base source as that folder's BUILD.md says (about 30 minutes on two cores).
qt_for_windows() {
    local shared qt=$cache/x86_64/qt6
    shared=$(cd "$root/.." && pwd)/shared/qt6-mingw64
    if [ -n "${ORV_QT_MINGW:-}" ]; then echo "$ORV_QT_MINGW"; return; fi
    if [ -e "$shared/lib/cmake/Qt6/Qt6Config.cmake" ]; then echo "$shared"; return; fi
    if [ ! -e "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "build-windows: building Qt for mingw-w64 from Debian's qt6-base source (about 30 minutes)" >&2
        apt_get install -y -qq --no-install-recommends qt6-base-dev qt6-base-dev-tools >&2
        local version source
        version=$(source_version qt6-base)
        source=$(unpack_source qt6-base "$version" "$cache/work/qt6-base")
        cmake -G Ninja -S "$source" -B "$cache/work/qt6-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
            -DORV_WINDOWS_ARCH=x86_64 -DORV_WINDOWS_DEPS="$cache/x86_64" -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$qt" -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
            -DFEATURE_opengl=ON -DINPUT_opengl=desktop -DFEATURE_sql=OFF -DFEATURE_network=OFF \
            -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF \
            -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_concurrent=ON -DFEATURE_system_zlib=OFF \
            -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
            -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF >&2
        cmake --build "$cache/work/qt6-build" -j "$jobs" >&2
        cmake --install "$cache/work/qt6-build" >&2
        rm -rf "$cache/work/qt6-base" "$cache/work/qt6-build"
    fi
    echo "$qt"
}

build_folder() { [ "$1" = i686 ] && echo build-win32 || echo build-win64; }

build() {
    local arch=$1 folder qt=()
    folder=$(build_folder "$arch")
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
    if [ "$arch" = x86_64 ]; then
        local qt_folder
        qt_folder=$(qt_for_windows)
        qt=(-DORV_WITH_QT=ON -DORV_WINDOWS_QT="$qt_folder" -DCMAKE_PREFIX_PATH="$qt_folder" -DQT_HOST_PATH=/usr
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
    fi
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DORV_WINDOWS_ARCH="$arch" \
        -DORV_WINDOWS_DEPS="$cache/$arch" -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCHMARKS=OFF "${qt[@]}" \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build "$folder" -j "$jobs"
    (cd "$folder" && cpack -G "ZIP;NSIS" >/dev/null)
    echo "build-windows: made" "$folder"/OrvMonitor-*-windows-*.{zip,exe}
}

# The tests run under Wine in both code pages Wine derives from these.
make_locales() {
    local locale
    for locale in en_US zh_CN; do
        locale -a 2>/dev/null | grep -qi "^$locale\.utf-\?8$" || localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
    done
}

# The simulated panels of tools/test-windows.sh.
build_linux_panel_sim() {
    [ -e build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=ON \
        -DORV_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build build --target panel-sim >/dev/null
}

install_tools
install_window_tools
make_locales
enable_sources
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
for arch in "${archs[@]}"; do
    dependencies "$arch"
    build "$arch"
done
build_linux_panel_sim
