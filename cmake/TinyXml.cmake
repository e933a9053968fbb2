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
# Debian's patches make the header force TIXML_USE_STL, whose stream input
# pulls the C++ stream and locale library into the DLL (half a megabyte).
# The sources are compiled from a copy whose header leaves that mode off;
# nothing here reads XML from a stream.
set(TINYXML_COPY ${CMAKE_BINARY_DIR}/tinyxml)
foreach(source tinystr.h ${TINYXML_SOURCES})
  configure_file(${QUILLMARK_TINYXML_DIR}/${source} ${TINYXML_COPY}/${source} COPYONLY)
endforeach()
file(READ ${QUILLMARK_TINYXML_DIR}/tinyxml.h TINYXML_HEADER)
string(REGEX REPLACE "#ifndef TIXML_USE_STL[ \t\r\n]+#define TIXML_USE_STL[ \t\r\n]+#endif" ""
       TINYXML_HEADER "${TINYXML_HEADER}")
file(WRITE ${TINYXML_COPY}/tinyxml.h.in "${TINYXML_HEADER}")
configure_file(${TINYXML_COPY}/tinyxml.h.in ${TINYXML_COPY}/tinyxml.h COPYONLY)
list(TRANSFORM TINYXML_SOURCES PREPEND ${TINYXML_COPY}/)

add_library(tinyxml STATIC ${TINYXML_SOURCES})
# A system include, so its headers raise no warnings in our code; its own
# sources are not ours to fix.
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_COPY})
target_compile_options(tinyxml PRIVATE -w)
