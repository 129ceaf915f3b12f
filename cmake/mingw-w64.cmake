# Cross-compiling for Windows with mingw-w64. ORV_WINDOWS_ARCH is i686 or x86_64; ORV_WINDOWS_DEPS is the
# folder where tools/build-windows.sh installed the libraries Debian ships only for Linux; ORV_WINDOWS_QT, when
# set, a Qt for mingw-w64.
# The posix-thread compilers: Debian's default mingw compilers use the win32 thread model, which has no
# std::mutex or std::thread.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORV_WINDOWS_ARCH ORV_WINDOWS_DEPS ORV_WINDOWS_QT)
if(NOT ORV_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
    message(FATAL_ERROR "ORV_WINDOWS_ARCH must be i686 or x86_64")
endif()
set(ORV_MINGW ${ORV_WINDOWS_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ORV_WINDOWS_ARCH})
set(CMAKE_C_COMPILER ${ORV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORV_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORV_MINGW} ${ORV_WINDOWS_DEPS} ${ORV_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ORV_WINDOWS_ARCH STREQUAL "i686")
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()

# pkg-config answers from the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} ${ORV_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
