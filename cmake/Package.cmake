# The SDK package a product team takes: the header, the DLL and its symbols,
# a CMake package, the sample host, the integration guide and the licence
# texts of what the DLL links in. `cpack` in a build tree writes
# Quillmark-<version>-win32.zip or -win64.zip; scripts/package makes both.
include(CMakePackageConfigHelpers)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUILLMARK_PACKAGE_SYSTEM win64)
else()
  set(QUILLMARK_PACKAGE_SYSTEM win32)
endif()

install(TARGETS Quillmark EXPORT QuillmarkTargets
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib)
install(FILES $<TARGET_FILE_DIR:Quillmark>/Quillmark.pdb DESTINATION bin)
# tools/CMakeLists.txt adds the support tools under tools/.
install(FILES ${PROJECT_SOURCE_DIR}/include/Quillmark.h DESTINATION include)

# find_package(Quillmark CONFIG) gives Quillmark::Quillmark: its include
# directory, and the DLL as $<TARGET_FILE:...> for a host to copy beside its
# executable. The version file refuses a package of the other bitness.
install(EXPORT QuillmarkTargets NAMESPACE Quillmark:: DESTINATION lib/cmake/Quillmark)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuillmarkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/QuillmarkConfig.cmake
  INSTALL_DESTINATION lib/cmake/Quillmark)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuillmarkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/QuillmarkConfig.cmake
              ${CMAKE_BINARY_DIR}/package/QuillmarkConfigVersion.cmake
  DESTINATION lib/cmake/Quillmark)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/sample/ DESTINATION sample)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md DESTINATION . RENAME README.md)
# Beside the guide, whose links to them work in the repository and the package.
install(FILES ${PROJECT_SOURCE_DIR}/docs/failures.md ${PROJECT_SOURCE_DIR}/docs/privacy.md
  DESTINATION .)
# Group Policy templates for administrators to import.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/policy/ DESTINATION policy)

# What the DLL links in: TinyXML (zlib licence), the GCC runtime with its
# runtime library exception, and the mingw-w64 runtime and winpthreads.
install(FILES ${QUILLMARK_TINYXML_DIR}/debian/copyright DESTINATION licenses RENAME TinyXML.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright
  DESTINATION licenses RENAME GCC-runtime-library-exception.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright
  DESTINATION licenses RENAME mingw-w64-runtime.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quillmark)
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${QUILLMARK_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_FILE_NAME Quillmark-${PROJECT_VERSION}-${QUILLMARK_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Between staging and zipping: the binaries are signed when a certificate is
# given, and the symbol store is written beside the package.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageBinaries.cmake)
set(CPACK_QUILLMARK_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake)
include(CPack)
