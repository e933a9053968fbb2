# Cross-compiles 64-bit Windows binaries with mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine in the project's own win64 prefix (made by
# scripts/wineprefix 64), where the 32-bit build runs under WoW64 as well. The
# tests carry the prefix in their environment; wine-run64 runs anything else.
get_filename_component(QUILLMARK_TOP ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(QUILLMARK_WINEPREFIX ${QUILLMARK_TOP}/build/wineprefix64 CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run64)
