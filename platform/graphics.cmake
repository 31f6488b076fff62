# The graphics library: framebuffer and drawing, the driver file, the window,
# the terminal display, screenshots.
target_sources(diffraction_platform PRIVATE
  src/framebuffer.cpp
  src/driver_file.cpp
  src/driver_location.cpp
  src/graphics.cpp
  src/window.cpp
  src/kept_picture.cpp
  src/terminal_picture.cpp
  src/terminal_display.cpp
  src/png.cpp
  src/output_file.cpp)
target_link_libraries(diffraction_platform PRIVATE SDL2::SDL2 PNG::PNG)
# Xlib only to learn that the X server went away (SDL itself draws through it).
if(X11_FOUND)
  target_link_libraries(diffraction_platform PRIVATE X11::X11)
  target_compile_definitions(diffraction_platform PRIVATE DIFFRACTION_HAVE_X11)
endif()

# The window that keeps a run's last picture after the run, started by the
# program from its own directory: built beside it and installed beside it.
add_executable(diffraction-picture picture/main.cpp)
target_include_directories(diffraction-picture PRIVATE src)
target_link_libraries(diffraction-picture PRIVATE diffraction::platform)
diffraction_target_defaults(diffraction-picture)
set_target_properties(diffraction-picture PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
install(TARGETS diffraction-picture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_dependencies(diffraction_installable diffraction-picture)

# The driver file EGAVGA.BGI, written at build time from the font source.
add_executable(make_driver_file driver/make_driver_file.cpp src/driver_file.cpp)
target_include_directories(make_driver_file PRIVATE include)
target_compile_features(make_driver_file PRIVATE cxx_std_20)
target_link_libraries(make_driver_file PRIVATE diffraction::warnings)

set(DIFFRACTION_DRIVER_FILE "${CMAKE_BINARY_DIR}/bgi/EGAVGA.BGI")
add_custom_command(
  OUTPUT "${DIFFRACTION_DRIVER_FILE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bgi"
  COMMAND make_driver_file "${CMAKE_CURRENT_SOURCE_DIR}/font/screen_font.txt"
          "${DIFFRACTION_DRIVER_FILE}"
  DEPENDS make_driver_file "${CMAKE_CURRENT_SOURCE_DIR}/font/screen_font.txt"
  COMMENT "Writing the graphics driver file EGAVGA.BGI"
  VERBATIM)
add_custom_target(diffraction_driver_file ALL DEPENDS "${DIFFRACTION_DRIVER_FILE}")
# Everything that links the platform (the program, tests) finds its driver built.
add_dependencies(diffraction_platform diffraction_driver_file)
install(FILES "${DIFFRACTION_DRIVER_FILE}" DESTINATION "${DIFFRACTION_INSTALL_DRIVER_DIR}")
add_dependencies(diffraction_installable diffraction_driver_file)

if(BUILD_TESTING AND PROJECT_IS_TOP_LEVEL)
  diffraction_add_test(graphics_tests
    SOURCES tests/graphics_framebuffer_test.cpp
            tests/graphics_driver_file_test.cpp
            tests/graphics_driver_location_test.cpp
            tests/graphics_operations_test.cpp
            tests/graphics_png_test.cpp
            tests/graphics_kept_picture_test.cpp
            tests/graphics_terminal_test.cpp
            tests/graphics_terminal_display_test.cpp
            tests/graphics_test_support.cpp
    LIBS diffraction::platform diffraction::test_support SDL2::SDL2)
  target_include_directories(graphics_tests PRIVATE src)
  target_compile_definitions(graphics_tests PRIVATE
    DIFFRACTION_TEST_DRIVER_DIR="${CMAKE_BINARY_DIR}/bgi"
    DIFFRACTION_TEST_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden"
    DIFFRACTION_TEST_FONT_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/font/screen_font.txt"
    DIFFRACTION_TEST_MAKE_DRIVER_FILE="$<TARGET_FILE:make_driver_file>")
  add_dependencies(graphics_tests make_driver_file)

  # The real window under Xvfb, through a small program that draws and waits.
  add_executable(graphics_window_probe tests/graphics_window_probe.cpp)
  target_link_libraries(graphics_window_probe PRIVATE diffraction::platform SDL2::SDL2)
  diffraction_target_defaults(graphics_window_probe)
  diffraction_add_test(graphics_window_tests
    SOURCES tests/graphics_window_test.cpp
    LIBS diffraction::platform diffraction::test_support)
  target_compile_definitions(graphics_window_tests PRIVATE
    DIFFRACTION_TEST_DRIVER_DIR="${CMAKE_BINARY_DIR}/bgi"
    DIFFRACTION_TEST_WINDOW_PROBE="$<TARGET_FILE:graphics_window_probe>"
    DIFFRACTION_TEST_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/tests/graphics_lsan.supp")
  add_dependencies(graphics_window_tests graphics_window_probe)

  # The terminal display in tmux, through a small program that draws and waits.
  add_executable(graphics_terminal_probe tests/graphics_terminal_probe.cpp)
  target_link_libraries(graphics_terminal_probe PRIVATE diffraction::platform)
  diffraction_target_defaults(graphics_terminal_probe)
  diffraction_add_test(graphics_terminal_tests
    SOURCES tests/graphics_terminal_tmux_test.cpp
    LIBS diffraction::platform diffraction::test_support)
  target_compile_definitions(graphics_terminal_tests PRIVATE
    DIFFRACTION_TEST_DRIVER_DIR="${CMAKE_BINARY_DIR}/bgi"
    DIFFRACTION_TEST_TERMINAL_PROBE="$<TARGET_FILE:graphics_terminal_probe>")
  add_dependencies(graphics_terminal_tests graphics_terminal_probe)
endif()

if(DIFFRACTION_FUZZ)
  diffraction_add_fuzzer(driver_file_fuzzer
    SOURCES fuzz/driver_file_fuzzer.cpp
    LIBS diffraction::platform)
  diffraction_add_fuzzer(kept_picture_fuzzer
    SOURCES fuzz/kept_picture_fuzzer.cpp
    LIBS diffraction::platform)
  target_include_directories(kept_picture_fuzzer PRIVATE src)
endif()
