# The web build (emscripten, preset `web`): the typed stops are C++
# exceptions, so every object and link takes -fexceptions. One thread: a
# std::thread cannot start without -pthread, and a page with -pthread needs
# cross-origin isolation headers that a plain static server does not send.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# What the emscripten package's libraries lack, supplied ahead of every C++
# source.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/platform/web/toolchain_gaps.h>")
