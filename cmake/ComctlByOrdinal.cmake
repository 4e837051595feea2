# An import library that takes InitCommonControls from COMCTL32.dll by its ordinal, 17, as the
# windowing code is meant to import it, rather than by name as MinGW-w64's libcomctl32.a does.
# Defines the imported target toolkit_comctl32.
find_program(TOOLKIT_DLLTOOL NAMES ${TOOLKIT_MINGW_TRIPLET}-dlltool dlltool REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(comctl32_machine i386)
    set(comctl32_symbol "InitCommonControls@0")  # stdcall, no arguments
else()
    set(comctl32_machine i386:x86-64)
    set(comctl32_symbol "InitCommonControls")
endif()
set(comctl32_def ${CMAKE_BINARY_DIR}/comctl32-ordinal.def)
set(comctl32_lib ${CMAKE_BINARY_DIR}/libcomctl32-ordinal.a)
file(WRITE ${comctl32_def} "LIBRARY COMCTL32.dll\nEXPORTS\n    ${comctl32_symbol} @17 NONAME\n")
add_custom_command(OUTPUT ${comctl32_lib}
    COMMAND ${TOOLKIT_DLLTOOL} -m ${comctl32_machine} -d ${comctl32_def} -l ${comctl32_lib}
    DEPENDS ${comctl32_def}
    COMMENT "Making the COMCTL32 import library by ordinal")
add_custom_target(toolkit_comctl32_import DEPENDS ${comctl32_lib})
add_library(toolkit_comctl32 STATIC IMPORTED GLOBAL)
set_target_properties(toolkit_comctl32 PROPERTIES IMPORTED_LOCATION ${comctl32_lib})
add_dependencies(toolkit_comctl32 toolkit_comctl32_import)
