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

# lld names a 32-bit export's import symbol after the export, undecorated
# (_ReportOnUninstall), which an MSVC caller of a __stdcall function never
# asks for (__imp__ReportOnUninstall@16). There the import library is written
# from the .def by llvm-dlltool instead, with the decorated symbols bound to
# the plain export names, as link.exe would write it.
function(quillmark_import_library target def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  if(NOT IS_ABSOLUTE ${def})
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${def})
  endif()
  file(READ ${def} text)
  string(REGEX REPLACE "([A-Za-z0-9_]+)[ \t]*=[ \t]*[A-Za-z0-9_]+(@[0-9]+)" "\\1\\2" text "${text}")
  set(decorated ${CMAKE_CURRENT_BINARY_DIR}/${target}-import.def)
  file(CONFIGURE OUTPUT ${decorated} CONTENT "${text}" @ONLY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -m i386 -k -d ${decorated} -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
