# Cross-compiles 32-bit Windows binaries: clang and lld for mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMARK_TRIPLE i686-w64-mingw32)
set(QUILLMARK_RC_TARGET pe-i386)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)

# Test programs run under Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
