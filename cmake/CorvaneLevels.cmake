# Lane code is compiled once per instruction-set level: the same sources, each time with
# CORVANE_LEVEL naming the level (so every definition lands in the namespace corvane::<level>)
# and that level's target flags. SSE2 is the x86-64 baseline; AVX2 and AVX-512 (F, DQ, BW and
# VL) are chosen at run time only on processors that report them. No level may use fused
# multiply-add or contraction (-ffp-contract=off comes with corvane_warnings): every level must
# give the same bits. Clang's AVX-512 implies FMA, and -mno-fma there would turn AVX-512 off
# again, so its AVX-512 level goes without it.
set(CORVANE_SIMD_LEVELS sse2 avx2 avx512)
set(CORVANE_LEVEL_FLAGS_sse2 -mno-avx)
set(CORVANE_LEVEL_FLAGS_avx2 -mavx2 -mno-fma)
set(CORVANE_LEVEL_FLAGS_avx512 -mavx512f -mavx512dq -mavx512bw -mavx512vl)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND CORVANE_LEVEL_FLAGS_avx512 -mno-fma)
endif()

# A test build for machines without AVX-512: the AVX-512 level's 16 lanes worked out by SIMDe
# (Debian's libsimde-dev) on AVX2 instructions, and offered wherever AVX2 is, so that its
# lane code runs through every test. Never for a build that is shipped.
option(CORVANE_EMULATE_AVX512 "Build the AVX-512 level on AVX2 through SIMDe, for testing" OFF)
if(CORVANE_EMULATE_AVX512)
  find_path(CORVANE_SIMDE_INCLUDE simde/x86/avx512.h REQUIRED)
  # SIMDe passes its 64-byte registers in memory without AVX-512; the note that this differs
  # from AVX-512 code does not matter within this build.
  set(CORVANE_LEVEL_FLAGS_avx512 -mavx2 -mno-fma -Wno-psabi -DCORVANE_EMULATED_AVX512)
  if(NOT CORVANE_SIMDE_INCLUDE STREQUAL "/usr/include")
    list(APPEND CORVANE_LEVEL_FLAGS_avx512 -isystem ${CORVANE_SIMDE_INCLUDE})
  endif()
endif()

# The levels the building machine can run, from its /proc/cpuinfo (the baseline alone where
# there is none): the tests and fuzzers of lane code that call it directly are built for
# these only.
set(CORVANE_RUNNABLE_LEVELS sse2)
if(EXISTS /proc/cpuinfo)
  file(READ /proc/cpuinfo corvane_cpuinfo)
  if(corvane_cpuinfo MATCHES "[ \t]avx2[ \t\n]")
    list(APPEND CORVANE_RUNNABLE_LEVELS avx2)
    set(corvane_avx512 ON)
    foreach(feature avx512f avx512dq avx512bw avx512vl)
      if(NOT corvane_cpuinfo MATCHES "[ \t]${feature}[ \t\n]")
        set(corvane_avx512 OFF)
      endif()
    endforeach()
    if(corvane_avx512 OR CORVANE_EMULATE_AVX512)
      list(APPEND CORVANE_RUNNABLE_LEVELS avx512)
    endif()
  endif()
endif()

# Adds `sources` to `target` once per level, as object libraries <target>_<level> that see the
# usage requirements of `target`'s dependencies given after DEPENDS.
function(corvane_level_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  foreach(level ${CORVANE_SIMD_LEVELS})
    set(objects ${target}_${level})
    add_library(${objects} OBJECT ${arg_SOURCES})
    target_compile_definitions(${objects} PRIVATE CORVANE_LEVEL=${level})
    target_compile_options(${objects} PRIVATE ${CORVANE_LEVEL_FLAGS_${level}})
    target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${objects} PRIVATE ${arg_DEPENDS} corvane_warnings)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
    set_property(GLOBAL APPEND PROPERTY CORVANE_LEVEL_OBJECT_LIBRARIES ${objects})
  endforeach()
endfunction()
