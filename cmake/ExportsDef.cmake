# Adds a module-definition file to a DLL. The .def files name the 32-bit
# stdcall symbols (DllGetClassObject@12); x86-64 has one calling convention
# and no such decoration, so the 64-bit build links a copy naming the plain
# symbols.
function(quillmark_exports target def)
  if(NOT IS_ABSOLUTE ${def})
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${def})
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${def} text)
    string(REGEX REPLACE "=[ \t]*[A-Za-z0-9_]+@[0-9]+" "" text "${text}")
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    file(CONFIGURE OUTPUT ${plain} CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    target_sources(${target} PRIVATE ${plain})
  else()
    target_sources(${target} PRIVATE ${def})
  endif()
endfunction()
