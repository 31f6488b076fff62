# The Explore view's module. It is built with WebAssembly's own exceptions and
# 128-bit vectors, which the run's page cannot use (Asyncify does not unwind
# through them), so the web build builds it in a build of its own below
# build-web/explore-build, from the same sources, and puts it beside the page.
# That build (DIFFRACTION_WEB_EXPLORE_ONLY) makes the module alone; without
# DIFFRACTION_WEB_WASM_EXCEPTIONS it is the module with the page's own
# flags, for measuring what the flags bring.
option(DIFFRACTION_WEB_EXPLORE_ONLY "Build only the Explore view's module" OFF)
if(NOT DIFFRACTION_WEB_EXPLORE_ONLY)
  include(ExternalProject)
  ExternalProject_Add(diffraction_explore_build
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/explore-build"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
      "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
      -DBUILD_TESTING=OFF
      -DDIFFRACTION_BUILD_BENCHMARKS=OFF
      -DDIFFRACTION_WEB_WASM_EXCEPTIONS=ON
      -DDIFFRACTION_WEB_EXPLORE_ONLY=ON
      "-DDIFFRACTION_EXPLORE_PAGE_DIR=${page_dir}"
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target diffraction-explore
                  diffraction-render
    INSTALL_COMMAND ""
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON)
  add_dependencies(diffraction_page_files diffraction_explore_build)

  # The figures' colour maps for the page, from the figures' own colour
  # functions and tables, compiled into a generator that runs at build time
  # under Node.js; the page links nothing of the figures.
  set(figure_dir "${PROJECT_SOURCE_DIR}/tools/figure")
  add_executable(make_colour_tables make_colour_tables.cpp "${figure_dir}/src/colours.cpp"
                                    "${figure_dir}/src/colormap_tables.cpp")
  target_include_directories(make_colour_tables PRIVATE "${figure_dir}/include" "${figure_dir}/src")
  # The figures' headers name the field module's models.
  target_link_libraries(make_colour_tables PRIVATE diffraction::field)
  target_compile_features(make_colour_tables PRIVATE cxx_std_20)
  diffraction_target_defaults(make_colour_tables)
  target_link_options(make_colour_tables PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sSINGLE_FILE=1)
  add_custom_command(
    OUTPUT "${page_dir}/explore-colours.js"
    COMMAND make_colour_tables "${page_dir}/explore-colours.js"
    DEPENDS make_colour_tables
    VERBATIM)
  add_custom_target(diffraction_explore_colours ALL DEPENDS "${page_dir}/explore-colours.js")
  return()
endif()

set(explore_dir "${DIFFRACTION_EXPLORE_PAGE_DIR}")
# The driver file is inside the module's own file system, at its DriverPath.
set(explore_driver "${DIFFRACTION_DRIVER_PATH}/EGAVGA.BGI")
diffraction_add_program(diffraction-explore SOURCES explore_main.cpp
  LIBS diffraction::field diffraction::graphics diffraction::barriers
  DRIVER_PATH "/driver" OUTPUT_NAME explore-module DIRECTORY "${explore_dir}")
target_link_options(diffraction-explore PRIVATE
  -sMODULARIZE=1
  -sEXPORT_NAME=createExplore
  -sENVIRONMENT=worker,node
  -sALLOW_MEMORY_GROWTH=1
  "SHELL:--embed-file ${explore_driver}@/driver/EGAVGA.BGI"
  -sEXPORTED_FUNCTIONS=_malloc,_free,_explore_start,_explore_presets,_explore_compute,_explore_field,_explore_picture,_explore_palette,_explore_report,_explore_open_cells,_explore_fresnel_number,_explore_regime,_explore_regime_rule,_explore_model_description,_explore_csv
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8)
set_target_properties(diffraction-explore PROPERTIES LINK_DEPENDS "${explore_driver}")
add_dependencies(diffraction-explore diffraction_driver_file)
