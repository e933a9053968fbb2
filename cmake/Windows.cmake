# Windows build: the DLL, its host and tools, and the tests that run under Wine.
enable_language(RC)

# The C++ runtime is linked in, so nothing but system DLLs is needed beside the
# binaries.
add_link_options(-static -Wl,--dynamicbase,--nxcompat)
# Every binary, in every configuration, has its symbols in a PDB beside it,
# which its CodeView record names by GUID and age: what WinDbg, Visual Studio
# and a symbol server read. The binary itself carries none.
add_compile_options(-g -gcodeview)
add_link_options(-Wl,--pdb= -Wl,--strip-all "-Wl,-Xlink=-pdbaltpath:%_PDB%")
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

set(QUILLMARK_SYSTEM_LIBS kernel32 advapi32 wininet version ole32 shell32 shlwapi user32)

include(${PROJECT_SOURCE_DIR}/cmake/TinyXml.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/ExportsDef.cmake)

# Where reports go. The product build keeps the defaults; the demo and the
# tests point the same sources at a server on loopback. Over TLS the port's
# default follows: 80, the default, becomes 443, as nobody serves TLS on 80.
set(QUILLMARK_REPORT_HOST "report.quillmark.net" CACHE STRING "Report server host name")
set(QUILLMARK_REPORT_PORT 80 CACHE STRING
    "Report server TCP port (80, the default, means 443 with QUILLMARK_REPORT_TLS)")
option(QUILLMARK_REPORT_TLS "Send reports over HTTPS; the system checks the server's certificate"
       OFF)
set(QUILLMARK_REPORT_SERVER_PORT ${QUILLMARK_REPORT_PORT})
if(QUILLMARK_REPORT_TLS)
  set(QUILLMARK_REPORT_SECURE true)
  set(scheme https)
  if(QUILLMARK_REPORT_PORT EQUAL 80)
    set(QUILLMARK_REPORT_SERVER_PORT 443)
  endif()
else()
  set(QUILLMARK_REPORT_SECURE false)
  set(scheme http)
endif()
message(STATUS "Report server: ${scheme}://${QUILLMARK_REPORT_HOST}:${QUILLMARK_REPORT_SERVER_PORT}")
# Optionally, over TLS, the public keys the server may show: their pins, a
# backup key's among them, separated by commas. A wrong pin silences every
# machine, so each must have the form of one.
set(QUILLMARK_REPORT_PIN "" CACHE STRING
    "Pins of the report server's public keys (base64 of the SHA-256 of the SubjectPublicKeyInfo), separated by commas")
set(QUILLMARK_REPORT_PINS "")
if(NOT QUILLMARK_REPORT_PIN STREQUAL "")
  if(NOT QUILLMARK_REPORT_TLS)
    message(FATAL_ERROR "QUILLMARK_REPORT_PIN needs QUILLMARK_REPORT_TLS=ON")
  endif()
  string(REPLACE "," ";" pins "${QUILLMARK_REPORT_PIN}")
  set(checked)
  foreach(pin IN LISTS pins)
    string(STRIP "${pin}" pin)
    string(LENGTH "${pin}" length)
    if(NOT length EQUAL 44 OR NOT pin MATCHES "^[A-Za-z0-9+/]+=$")
      message(FATAL_ERROR "QUILLMARK_REPORT_PIN: \"${pin}\" is not a pin: the base64 of a "
                          "SHA-256 hash has 44 characters and ends in =")
    endif()
    list(APPEND checked "${pin}")
  endforeach()
  string(JOIN "," QUILLMARK_REPORT_PINS ${checked})
  message(STATUS "Report server's key pins: ${QUILLMARK_REPORT_PINS}")
endif()
# Whether a machine reports while neither the policy nor the product's own
# setting in the registry says: OFF ships reporting off until the product's
# consent page turns it on.
option(QUILLMARK_REPORTING_DEFAULT "Report when the registry does not say" ON)
if(QUILLMARK_REPORTING_DEFAULT)
  set(QUILLMARK_REPORTING_DEFAULT_VALUE true)
  set(QUILLMARK_REPORTING_DEFAULT_TEXT on)
else()
  set(QUILLMARK_REPORTING_DEFAULT_VALUE false)
  set(QUILLMARK_REPORTING_DEFAULT_TEXT off)
endif()
# The DLL names its built-in server, pins and default in its version resource,
# so qmtool doctor tells what that DLL does, not what qmtool was built with.
set(QUILLMARK_REPORT_SERVER_TEXT "${scheme}://${QUILLMARK_REPORT_HOST}:${QUILLMARK_REPORT_SERVER_PORT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ReportServer.h.in
  ${CMAKE_BINARY_DIR}/generated/ReportServer.h @ONLY)

# One static library per layer, each linking only the layers below it:
# platform <- pattern and policy <- jobs <- producers <- component, and the
# doctor's checks (diagnostics) on producers beside the component, which never
# uses them. The layer_includes test fails when a file includes a layer above its
# own or the other of the two.
foreach(layer platform pattern policy jobs producers diagnostics component)
  add_subdirectory(${PROJECT_SOURCE_DIR}/${layer} ${CMAKE_BINARY_DIR}/${layer})
endforeach()

# The DLL's code is built for size in every configuration, so the tests run
# the code that ships: none of it is speed-critical (a pass handles a few
# files once a second). It is compiled to LLVM bitcode and optimised whole
# when a binary is linked, which lets the linker drop and merge far more than
# sections per function alone.
set(QUILLMARK_CODE_OPTIONS -Oz -flto -ffunction-sections -fdata-sections)
foreach(target platform pattern policy jobs producers component tinyxml)
  target_compile_options(${target} PRIVATE ${QUILLMARK_CODE_OPTIONS})
endforeach()
# TinyXML formats and reads numbers with the C runtime's own printf and scanf
# family rather than the bulky, locale-free replacements the C++ compiler
# selects; none of its numeric attribute calls are used.
target_compile_definitions(tinyxml PRIVATE __USE_MINGW_ANSI_STDIO=0)

# The version resource carries the project version, and so does the tools'
# --version.
# A product team ships the DLL under its own names. The resource file is read
# as UTF-8, and a quotation mark is written twice there.
set(QUILLMARK_COMPANY_NAME "Quillmark" CACHE STRING "CompanyName of the DLL's version resource")
set(QUILLMARK_PRODUCT_NAME "Quillmark" CACHE STRING "ProductName of the DLL's version resource")
set(QUILLMARK_COPYRIGHT "Copyright (C) 2026 Quillmark" CACHE STRING
    "LegalCopyright of the DLL's version resource")
foreach(field COMPANY_NAME PRODUCT_NAME COPYRIGHT)
  string(REPLACE "\"" "\"\"" QUILLMARK_${field}_RC "${QUILLMARK_${field}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/component/Quillmark.rc.in
  ${CMAKE_BINARY_DIR}/generated/Quillmark.rc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuillmarkVersion.h.in
  ${CMAKE_BINARY_DIR}/generated/QuillmarkVersion.h @ONLY)
add_library(Quillmark SHARED
  ${PROJECT_SOURCE_DIR}/component/Exports.cpp
  ${PROJECT_SOURCE_DIR}/component/TerminateHandler.cpp
  ${CMAKE_BINARY_DIR}/generated/Quillmark.rc)
quillmark_exports(Quillmark ${PROJECT_SOURCE_DIR}/component/Quillmark.def)
quillmark_import_library(Quillmark ${PROJECT_SOURCE_DIR}/component/Quillmark.def)
# The import library, Quillmark.lib, is in the MSVC format, which link.exe, lld
# and GNU ld all read, so the same file serves every consumer.
set_target_properties(Quillmark PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX .lib
                                           OUTPUT_NAME Quillmark)
target_link_libraries(Quillmark PRIVATE component)
target_compile_options(Quillmark PRIVATE ${QUILLMARK_CODE_OPTIONS})
target_link_options(Quillmark PRIVATE -flto -Wl,--gc-sections)
# Hosts build against the SDK header only.
target_include_directories(Quillmark INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)

include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)

add_subdirectory(${PROJECT_SOURCE_DIR}/tools ${CMAKE_BINARY_DIR}/tools)
add_subdirectory(${PROJECT_SOURCE_DIR}/samples/corvane ${CMAKE_BINARY_DIR}/samples/corvane)
add_subdirectory(${PROJECT_SOURCE_DIR}/samples/brantle ${CMAKE_BINARY_DIR}/samples/brantle)
add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz/inputs ${CMAKE_BINARY_DIR}/fuzz/inputs)

if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests)
  # The benchmarks borrow the tests' helpers; bench/run builds and runs them.
  add_subdirectory(${PROJECT_SOURCE_DIR}/bench/windows ${CMAKE_BINARY_DIR}/bench)
endif()
