# TinyXML, compiled from Debian's source package (with Debian's patches) that
# scripts/fetch-tinyxml unpacks; nothing of it is kept in the repository.
set(QUILLMARK_TINYXML_DIR ${PROJECT_SOURCE_DIR}/build/deps/tinyxml
    CACHE PATH "Unpacked TinyXML source package")

set(TINYXML_SOURCES tinyxml.cpp tinyxmlparser.cpp tinyxmlerror.cpp tinystr.cpp)
foreach(source tinyxml.h tinystr.h ${TINYXML_SOURCES})
  if(NOT EXISTS ${QUILLMARK_TINYXML_DIR}/${source})
    message(FATAL_ERROR
      "TinyXML source not found: ${QUILLMARK_TINYXML_DIR}/${source} is missing.\n"
      "Run scripts/fetch-tinyxml (or scripts/setup) to unpack Debian's source package, "
      "or set QUILLMARK_TINYXML_DIR to an unpacked copy.")
  endif()
endforeach()
list(TRANSFORM TINYXML_SOURCES PREPEND ${QUILLMARK_TINYXML_DIR}/)

add_library(tinyxml STATIC ${TINYXML_SOURCES})
# Debian builds and uses the library with the standard library's strings.
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
# A system include, so its headers raise no warnings in our code; its own
# sources are not ours to fix.
target_include_directories(tinyxml SYSTEM PUBLIC ${QUILLMARK_TINYXML_DIR})
target_compile_options(tinyxml PRIVATE -w)
