# Shared part of the MinGW-w64 toolchain files; TOOLKIT_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
if(TOOLKIT_MINGW_TRIPLET MATCHES "^i686")
    set(CMAKE_SYSTEM_PROCESSOR x86)
    # Float code must round to 32 and 64 bits at every step, as on x86_64: x87 registers keep
    # excess precision (GCC's C++ front end does not round a float variable on assignment), so
    # float arithmetic runs on SSE2. The Windows ABI only promises 4-byte stack alignment, and
    # callbacks such as window procedures enter with that, hence the realignment.
    set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
    set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
else()
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()

# The posix thread model: GoogleTest needs std::mutex and friends.
set(CMAKE_C_COMPILER ${TOOLKIT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLKIT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLKIT_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLKIT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links statically, so no runtime DLL (libgcc, libstdc++, winpthread) has to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine, through scripts/wine-run.sh, which retries a start that Wine
# itself failed. The tests are listed when ctest runs, not at build time, so building needs no Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
