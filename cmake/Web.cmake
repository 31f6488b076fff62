# The web build (emscripten, preset `web`): the typed stops are C++
# exceptions, so every object and link takes -fexceptions. One thread: a
# std::thread cannot start without -pthread, and a page with -pthread needs
# cross-origin isolation headers that a plain static server does not send.
#
# DIFFRACTION_WEB_WASM_EXCEPTIONS builds with WebAssembly's own exceptions
# and its 128-bit vectors instead: the Explore view's module, which needs no
# Asyncify (that cannot unwind through them). The compiler's own
# vectorisers stay off there: this emscripten's WebAssembly back end moves a
# load past a store to the same place when it folds the load into a vector
# splat, and so turns the number reader's shifts of its 512-bit naturals,
# which the SLP vectoriser makes vector funnel shifts, into zeros (every
# number read as 2^-62 times itself). Only the code's own vector types are
# vectors there. The -fno- flags must come after the optimisation level (an
# -O3 after them turns the vectorisers on again): compile options do.
option(DIFFRACTION_WEB_WASM_EXCEPTIONS "Native WebAssembly exceptions and SIMD" OFF)
if(DIFFRACTION_WEB_WASM_EXCEPTIONS)
  add_compile_options(-fwasm-exceptions -msimd128 -fno-vectorize -fno-slp-vectorize)
  add_link_options(-fwasm-exceptions -msimd128)
else()
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
endif()

# What the emscripten package's libraries lack, supplied ahead of every C++
# source.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/platform/web/toolchain_gaps.h>")
