# Cross-builds for x86_64 Windows with Debian's MinGW-w64.
set(TOOLKIT_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
