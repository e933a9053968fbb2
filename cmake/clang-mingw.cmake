# The Windows toolchain both architectures share: clang 19 and lld 19 for a
# mingw-w64 target, with mingw-w64's headers, runtime and libstdc++ (posix
# thread model). lld writes PDB symbols and import libraries in the MSVC
# format, and links LLVM bitcode for link-time optimisation.
# The including file sets QUILLMARK_TRIPLE and QUILLMARK_RC_TARGET.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${QUILLMARK_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QUILLMARK_TRIPLE})
set(CMAKE_RC_COMPILER llvm-windres-19)
set(CMAKE_RC_FLAGS_INIT "--target=${QUILLMARK_RC_TARGET} --codepage=65001")
set(CMAKE_AR llvm-ar-19 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-19 CACHE FILEPATH "")
set(CMAKE_DLLTOOL llvm-dlltool-19 CACHE FILEPATH "")
# GCC built libstdc++ with emulated thread-local storage; code that shares
# its thread-local variables (std::call_once's) must use the same.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls")
# libstdc++ is built on winpthreads, which GCC's posix driver links by itself
# and clang's does not; lld finds the archive wherever it is named.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -lpthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMARK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
