# Cross-compiles 64-bit Windows binaries: clang and lld for mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLMARK_TRIPLE x86_64-w64-mingw32)
set(QUILLMARK_RC_TARGET pe-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)

# Test programs run under Wine in the project's own win64 prefix (made by
# scripts/wineprefix 64), where the 32-bit build runs under WoW64 as well. The
# tests carry the prefix in their environment; wine-run64 runs anything else.
get_filename_component(QUILLMARK_TOP ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(QUILLMARK_WINEPREFIX ${QUILLMARK_TOP}/build/wineprefix64 CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run64)
