# Cross-compiling for 32-bit Windows (Windows 7 SP1 and later) with Debian's MinGW-w64,
# posix thread model (std::thread, std::mutex and std::condition_variable need it).
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# mpg123 comes from TOVANEK_WIN32_DEPS_PREFIX, GOGO.DLL's copies of LAME from
# TOVANEK_WIN32_LAME_DIR (static libraries cross-built by scripts/win32-deps.sh, which
# prints both; scripts/build-win32.sh passes them). Test programs run through Wine
# (scripts/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_triplet i686-w64-mingw32)

set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${_triplet}-dlltool CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_triplet}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_triplet}-objcopy CACHE FILEPATH "")
set(CMAKE_LINKER ${_triplet}-ld CACHE FILEPATH "")

if(NOT TOVANEK_WIN32_DEPS_PREFIX)
  if(DEFINED ENV{TOVANEK_WIN32_DEPS})
    set(TOVANEK_WIN32_DEPS_PREFIX "$ENV{TOVANEK_WIN32_DEPS}/${_triplet}")
  else()
    set(TOVANEK_WIN32_DEPS_PREFIX "/var/tmp/tovanek-win32-deps/${_triplet}")
  endif()
endif()
set(TOVANEK_WIN32_DEPS_PREFIX "${TOVANEK_WIN32_DEPS_PREFIX}" CACHE PATH
    "Prefix of the cross-built LAME and mpg123")

# Libraries, headers and packages from the MinGW sysroot and the cross-built prefix only;
# programs (pkg-config, python...) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${TOVANEK_WIN32_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TOVANEK_WIN32_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ run-time libraries and winpthreads are linked in: the program and its two
# DLLs need no DLL but the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
