# CMake toolchain for 64-bit Windows (x86_64-w64-mingw32), cross-built on Debian with the
# mingw-w64 compilers of the POSIX thread model (g++-mingw-w64-x86-64-posix), so that
# std::thread and std::mutex exist.
#
# Libraries, headers and CMake packages come only from the Windows SDK that scripts/windows-sdk
# builds (Qt, OpenSSL, SQLCipher, GoogleTest) and from the mingw-w64 system folder; programs
# (moc, rcc, uic, pkg-config, ...) come only from the host. Name the SDK's prefix with the
# cache variable KELO_WINDOWS_SDK or the environment variable of the same name:
#
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake \
#         -DKELO_WINDOWS_SDK="$(scripts/windows-sdk)"
#
# scripts/windows-sdk also uses this file to build Qt itself (it keeps a copy inside the SDK).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KELO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KELO_MINGW_TRIPLET}-windres)
# The binutils have no "-posix" name; name them so that CMake does not guess from the compilers.
find_program(CMAKE_AR ${KELO_MINGW_TRIPLET}-ar)
find_program(CMAKE_RANLIB ${KELO_MINGW_TRIPLET}-ranlib)
find_program(CMAKE_NM ${KELO_MINGW_TRIPLET}-nm)
find_program(CMAKE_OBJCOPY ${KELO_MINGW_TRIPLET}-objcopy)
find_program(CMAKE_OBJDUMP ${KELO_MINGW_TRIPLET}-objdump)
find_program(CMAKE_STRIP ${KELO_MINGW_TRIPLET}-strip)

# The SDK prefix: the cache variable first, then the environment. try_compile projects read this
# file again and see only the variables listed in CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
if(NOT KELO_WINDOWS_SDK AND DEFINED ENV{KELO_WINDOWS_SDK})
  set(KELO_WINDOWS_SDK "$ENV{KELO_WINDOWS_SDK}")
endif()
if(KELO_WINDOWS_SDK)
  set(KELO_WINDOWS_SDK "${KELO_WINDOWS_SDK}" CACHE PATH "Prefix of the Windows SDK (scripts/windows-sdk)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELO_WINDOWS_SDK)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

set(CMAKE_FIND_ROOT_PATH /usr/${KELO_MINGW_TRIPLET})
if(KELO_WINDOWS_SDK)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${KELO_WINDOWS_SDK}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (the host's program) reads only the SDK's .pc files, never the host's.
if(KELO_WINDOWS_SDK)
  set(ENV{PKG_CONFIG_LIBDIR} "${KELO_WINDOWS_SDK}/lib/pkgconfig:${KELO_WINDOWS_SDK}/share/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${KELO_MINGW_TRIPLET}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
