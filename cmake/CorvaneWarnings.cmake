# Warning flags for the project's own targets (never for third-party code).
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  $<$<BOOL:${CORVANE_WARNINGS_AS_ERRORS}>:-Werror>)
# Pixel code relies on IEEE semantics: finiteness guards must survive optimisation, and no
# multiply and add may be fused, so that every machine computes the same bits.
target_compile_options(corvane_warnings INTERFACE -fno-fast-math -fno-finite-math-only
                                                  -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GNU_UNIQUE symbols pin a shared library in memory across dlclose.
  target_compile_options(corvane_warnings INTERFACE -fno-gnu-unique)
endif()
# Pixel code runs on host threads, whose stacks may be small (a render must work on a 256 KiB
# stack): no function of the pixel libraries may take more than CORVANE_STACK_USAGE bytes of
# stack, nor an amount the compiler cannot bound. Sanitizers enlarge frames, so their builds
# (the fuzzers' included) skip the check, as does the test build that emulates the AVX-512 level
# on AVX2, whose 512-bit values live in memory.
set(CORVANE_STACK_USAGE 16384 CACHE STRING "Largest stack, in bytes, of one pixel-code function")
set(CORVANE_PIXEL_LIBRARIES corvane_base corvane_encoding corvane_look corvane_engine)
if(CORVANE_SANITIZE STREQUAL "" AND NOT CORVANE_BUILD_FUZZERS AND NOT CORVANE_EMULATE_AVX512)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(corvane_stack_flag -Wstack-usage=${CORVANE_STACK_USAGE})
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(corvane_stack_flag -Wframe-larger-than=${CORVANE_STACK_USAGE})
  endif()
  if(corvane_stack_flag)
    set(corvane_is_pixel_library "0")
    # The libraries and their per-level object libraries (cmake/CorvaneLevels.cmake).
    set(corvane_pixel_targets ${CORVANE_PIXEL_LIBRARIES})
    foreach(library IN LISTS CORVANE_PIXEL_LIBRARIES)
      foreach(level IN LISTS CORVANE_SIMD_LEVELS)
        list(APPEND corvane_pixel_targets ${library}_${level})
      endforeach()
    endforeach()
    foreach(library IN LISTS corvane_pixel_targets)
      set(corvane_is_pixel_library
          "$<OR:${corvane_is_pixel_library},$<STREQUAL:$<TARGET_PROPERTY:NAME>,${library}>>")
    endforeach()
    target_compile_options(corvane_warnings INTERFACE
      "$<${corvane_is_pixel_library}:${corvane_stack_flag}>")
  endif()
endif()
