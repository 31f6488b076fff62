# The platform for the browser (emscripten): the same real type, graphics
# library, console and keyboard as natively, with the page's canvas as the
# display, its key presses as the key source and its console area as the
# console's output. No SDL2, no terminal, no signals, no PNG library.
target_sources(diffraction_platform PRIVATE
  src/console.cpp
  src/console_read_real.cpp
  src/cp852.cpp
  src/driver_file.cpp
  src/driver_location.cpp
  src/framebuffer.cpp
  src/graphics.cpp
  src/keyboard.cpp
  src/line_editor.cpp
  src/output_file.cpp
  src/pc_keys.cpp
  web/page_bridge.cpp
  web/page_display.cpp
  web/page_keys.cpp
  web/page_run_guard.cpp
  web/png_unavailable.cpp)
target_include_directories(diffraction_platform PRIVATE src web)

# The driver file, written at build time by the generator built for Node.js
# (NODERAWFS: it reads and writes the build machine's files; the wasm inside
# the script, as Node.js 20 cannot fetch it by path).
add_executable(make_driver_file driver/make_driver_file.cpp src/driver_file.cpp)
target_include_directories(make_driver_file PRIVATE include)
target_compile_features(make_driver_file PRIVATE cxx_std_20)
target_link_options(make_driver_file PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sSINGLE_FILE=1)
target_link_libraries(make_driver_file PRIVATE diffraction::warnings)

set(DIFFRACTION_DRIVER_FILE "${DIFFRACTION_DRIVER_PATH}/EGAVGA.BGI")
add_custom_command(
  OUTPUT "${DIFFRACTION_DRIVER_FILE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${DIFFRACTION_DRIVER_PATH}"
  COMMAND make_driver_file "${CMAKE_CURRENT_SOURCE_DIR}/font/screen_font.txt"
          "${DIFFRACTION_DRIVER_FILE}"
  DEPENDS make_driver_file "${CMAKE_CURRENT_SOURCE_DIR}/font/screen_font.txt"
  COMMENT "Writing the graphics driver file EGAVGA.BGI"
  VERBATIM)
add_custom_target(diffraction_driver_file ALL DEPENDS "${DIFFRACTION_DRIVER_FILE}")
