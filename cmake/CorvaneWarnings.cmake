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
