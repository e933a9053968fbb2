# Run by CPack once the package's files are staged: signs the DLL and the
# tools when QUILLMARK_SIGN_PFX names a PKCS#12 certificate, then writes the
# symbol store Quillmark-<version>-<arch>-symbols.zip beside the package, so
# that the store holds the binaries exactly as shipped.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(binaries ${staged}/bin/Quillmark.dll ${staged}/tools/qmtool.exe ${staged}/tools/qmhost.exe)

if(DEFINED ENV{QUILLMARK_SIGN_PFX} AND NOT "$ENV{QUILLMARK_SIGN_PFX}" STREQUAL "")
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(timestamp)
  if(DEFINED ENV{QUILLMARK_SIGN_TIMESTAMP_URL} AND NOT "$ENV{QUILLMARK_SIGN_TIMESTAMP_URL}" STREQUAL "")
    set(timestamp -ts $ENV{QUILLMARK_SIGN_TIMESTAMP_URL})
  endif()
  foreach(binary IN LISTS binaries)
    execute_process(
      COMMAND ${OSSLSIGNCODE} sign -pkcs12 $ENV{QUILLMARK_SIGN_PFX} -pass "$ENV{QUILLMARK_SIGN_PASSWORD}"
              -h sha256 -n "${CPACK_PACKAGE_NAME}" ${timestamp} -in ${binary} -out ${binary}.signed
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Signing ${binary} failed:\n${output}")
    endif()
    file(RENAME ${binary}.signed ${binary})
  endforeach()
  message(STATUS "Signed: Quillmark.dll, qmtool.exe, qmhost.exe")
endif()

find_program(PYTHON3 python3 REQUIRED)
set(store ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-symbols.zip)
execute_process(
  COMMAND ${PYTHON3} ${CPACK_QUILLMARK_SCRIPTS}/symbol-store ${store} ${binaries}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Writing the symbol store ${store} failed")
endif()
