# What the Windows build (mingw-w64, cmake/x86_64-w64-mingw32.cmake) needs
# beyond JUCE's own CMake support.

# Debian's JUCE leaves zlib, libpng and libjpeg to system libraries, and JUCE's
# CMake links them for Linux only. For Windows they are static libraries: zlib
# from libz-mingw-w64-dev, the others from scripts/build-windows-deps.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# The Windows x64 ABI aligns the stack to 16 bytes, and GCC cannot align it to
# 32 for AVX values it keeps there (GCC bug 54412): an aligned 32-byte move of
# such a value would fault. The assembler writes every aligned vector move in
# its unaligned form, which costs nothing on aligned data.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# Expat is linked statically, so its header must not declare its functions as
# imports from a DLL.
add_compile_definitions(XML_STATIC)

# JUCE 7.0.5 gives plug-in DLLs no version resource; the one its CMake support
# makes for applications carries the plug-in's identity. Call it from the
# folder that defines the target: the resource file is made by a custom
# command, which only serves targets of its own folder.
function(dravone_add_version_resource target)
    _juce_add_resources_rc(Dravone ${target})
endfunction()

# The build runs no Windows program: the test programs list their tests when
# ctest runs them under wine (scripts/test-windows).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
