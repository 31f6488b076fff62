# The keyboard, its key sources (terminal, redirected input, window) and the
# text console.
target_sources(diffraction_platform PRIVATE
  src/console.cpp
  src/console_read_real.cpp
  src/cp852.cpp
  src/keyboard.cpp
  src/line_editor.cpp
  src/pc_keys.cpp
  src/run_guard.cpp
  src/signals.cpp
  src/terminal_input.cpp
  src/terminal_keys.cpp
  src/window_keys.cpp)
target_link_libraries(diffraction_platform PRIVATE SDL2::SDL2)

if(BUILD_TESTING)
  # Runs under a pseudo-terminal in the guard tests: takes the terminal, reads
  # keys, then ends the way its argument says.
  add_executable(console_guard_probe tests/console_guard_probe.cpp)
  diffraction_target_defaults(console_guard_probe)
  target_link_libraries(console_guard_probe PRIVATE diffraction::platform)
  target_compile_definitions(console_guard_probe PRIVATE
    CONSOLE_GUARD_DRIVER_DIR="${CMAKE_BINARY_DIR}/bgi")

  diffraction_add_test(console_tests
    SOURCES
      tests/console_cp852_test.cpp
      tests/console_keyboard_test.cpp
      tests/console_line_editor_test.cpp
      tests/console_pc_keys_test.cpp
      tests/console_terminal_input_test.cpp
      tests/console_terminal_keys_test.cpp
      tests/console_window_keys_test.cpp
    LIBS diffraction::platform SDL2::SDL2)
  target_include_directories(console_tests PRIVATE src tests)

  diffraction_add_test(console_guard_tests
    SOURCES tests/console_guard_test.cpp
    LIBS util)
  target_compile_definitions(console_guard_tests PRIVATE
    CONSOLE_GUARD_PROBE="$<TARGET_FILE:console_guard_probe>")
  add_dependencies(console_guard_tests console_guard_probe)
endif()

diffraction_add_fuzzer(console_line_reader_fuzzer
  SOURCES fuzz/console_line_reader_fuzzer.cpp
  LIBS diffraction::platform)

diffraction_add_fuzzer(console_terminal_keys_fuzzer
  SOURCES fuzz/console_terminal_keys_fuzzer.cpp
  LIBS diffraction::platform)
