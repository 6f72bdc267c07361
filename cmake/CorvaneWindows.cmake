# What the Windows build (cmake/toolchains/mingw-w64-x86_64.cmake) adds to every target.
if(NOT WIN32)
  return()
endif()

# Every program and the bundle carry their own C++ library, libgcc and winpthreads, so that they
# need nothing but Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows keeps its stacks 16-byte aligned; a 32-byte vector spilled to the stack with an
# aligned move would fault. The assembler turns every aligned vector move into an unaligned one
# (the same speed on aligned data), whatever the compiler emits.
add_compile_options(-Wa,-muse-unaligned-vector-move)
# No <windows.h> min/max macros, and only the lean part of it.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
