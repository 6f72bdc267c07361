# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages g++-mingw-w64-x86-64-posix
# and binutils-mingw-w64-x86-64). The -posix compilers are the ones whose C++ library has
# std::thread, std::mutex and std::condition_variable (over winpthreads, linked statically).
# Programs the build makes are run under Wine (scripts/wine-run) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_MINGW_TRIPLE}-windres)

# Libraries and packages come from the MinGW tree and the build folder only (the cross-built
# GoogleTest of scripts/windows-gtest), never from the Linux system; programs from the Linux
# system.
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_MINGW_TRIPLE} ${CMAKE_BINARY_DIR}/googletest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and GoogleTest's discovery of their tests) run under Wine, in a Wine prefix of
# the build folder's own.
find_program(CORVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(CORVANE_WINE)
  get_filename_component(corvane_toolchain_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  get_filename_component(corvane_source_dir ${corvane_toolchain_dir} DIRECTORY)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${corvane_source_dir}/scripts/wine-run;--prefix;${CMAKE_BINARY_DIR}/wine)
endif()
