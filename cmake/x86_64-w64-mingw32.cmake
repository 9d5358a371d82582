# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC, posix
# thread model: std::thread and std::mutex need it). Test programs run under
# wine. Used by scripts/build-windows and scripts/build-windows-deps.
#
#   DRAVONE_WINDOWS_DEPS   prefix of the static Windows libraries that
#                          scripts/build-windows-deps built (libpng,
#                          libjpeg-turbo, Expat, GoogleTest)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVONE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRAVONE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVONE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DRAVONE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DRAVONE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DRAVONE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects see the toolchain file again, but not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRAVONE_WINDOWS_DEPS)
if(NOT DRAVONE_WINDOWS_DEPS AND DEFINED ENV{DRAVONE_WINDOWS_DEPS})
    set(DRAVONE_WINDOWS_DEPS "$ENV{DRAVONE_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${DRAVONE_MINGW_TRIPLE} ${DRAVONE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config, which some find modules ask first, must not hand out the build
# machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${DRAVONE_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The DLLs and programs depend on Windows' own DLLs only: the C++ runtime,
# libgcc and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine runs 64-bit programs through "wine" (there is no wine64 on
# the PATH).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
