# Lane code is compiled once per instruction-set level: the same sources, each time with
# CORVANE_LEVEL naming the level (so every definition lands in the namespace corvane::<level>)
# and that level's target flags. SSE2 is the x86-64 baseline; AVX2 is chosen at run time only on
# processors that report it. No level may use fused multiply-add or contraction: every level
# must give the same bits.
set(CORVANE_SIMD_LEVELS sse2 avx2)
set(CORVANE_LEVEL_FLAGS_sse2 -mno-avx)
set(CORVANE_LEVEL_FLAGS_avx2 -mavx2 -mno-fma)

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
