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
    BUILD_BYPRODUCTS "${page_dir}/explore-module.js" "${page_dir}/explore-module.wasm"
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON)
  add_dependencies(diffraction_page_files diffraction_explore_build)

  # What the page's scripts know of the program (web/make_page_facts.cpp),
  # from the program's own constants and the figures' colour module (no
  # cairo), compiled into a generator that runs at build time under Node.js;
  # the page links nothing of the figures.
  add_executable(make_page_facts make_page_facts.cpp)
  target_link_libraries(make_page_facts PRIVATE diffraction::figure_colours diffraction::field
                                                diffraction::barriers diffraction::graphics
                                                diffraction::console_internal diffraction::version)
  diffraction_target_defaults(make_page_facts)
  target_link_options(make_page_facts PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sSINGLE_FILE=1)
  set(page_facts "${page_dir}/page-facts.js" "${page_dir}/explore-colours.js")
  add_custom_command(
    OUTPUT ${page_facts}
    COMMAND make_page_facts ${page_facts}
    DEPENDS make_page_facts
    VERBATIM)
  add_custom_target(diffraction_page_facts ALL DEPENDS ${page_facts})
  return()
endif()

set(explore_dir "${DIFFRACTION_EXPLORE_PAGE_DIR}")
# The driver file is inside the module's own file system, at its DriverPath.
set(explore_driver "${DIFFRACTION_DRIVER_FILE}")
diffraction_add_program(diffraction-explore SOURCES program/explore_main.cpp
  LIBS diffraction::field diffraction::graphics diffraction::barriers diffraction::figure_colours
  DRIVER_PATH "/driver" OUTPUT_NAME explore-module DIRECTORY "${explore_dir}")
target_link_options(diffraction-explore PRIVATE
  -sMODULARIZE=1
  -sEXPORT_NAME=createExplore
  -sENVIRONMENT=worker,node
  -sALLOW_MEMORY_GROWTH=1
  "SHELL:--embed-file ${explore_driver}@/driver/${DIFFRACTION_DRIVER_FILE_NAME}"
  -sEXPORTED_FUNCTIONS=_malloc,_free,_explore_start,_explore_compute,_explore_field,_explore_intensity,_explore_side_depths,_explore_side_intensity,_explore_side_row,_explore_frame,_explore_frame_instant,_explore_frame_side,_explore_far_field,_explore_warnings,_explore_weights_words,_explore_slit_readout,_explore_order_places,_explore_mystery,_explore_mystery_wavelength,_explore_mystery_distance,_explore_mystery_similarity,_explore_mystery_keys,_explore_mystery_words,_explore_picture,_explore_palette,_explore_report,_explore_open_cells,_explore_fresnel_number,_explore_regime,_explore_regime_rule,_explore_model_description,_explore_colour_entries,_explore_colour_ticks,_explore_csv
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8)
set_target_properties(diffraction-explore PROPERTIES LINK_DEPENDS "${explore_driver}")
add_dependencies(diffraction-explore diffraction_driver_file)
