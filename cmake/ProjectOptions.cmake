# Warnings, sanitizers and fuzzing as INTERFACE targets: every target links them PRIVATE.
option(DIFFRACTION_WERROR "Treat warnings as errors" OFF)
option(DIFFRACTION_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(DIFFRACTION_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(DIFFRACTION_BUILD_BENCHMARKS "Build the Google Benchmark programs" ON)

add_library(diffraction_warnings INTERFACE)
add_library(diffraction::warnings ALIAS diffraction_warnings)
target_compile_options(diffraction_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough
  $<$<BOOL:${DIFFRACTION_WERROR}>:-Werror>)

add_library(diffraction_sanitizers INTERFACE)
add_library(diffraction::sanitizers ALIAS diffraction_sanitizers)
if(DIFFRACTION_SANITIZE)
  target_compile_options(diffraction_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(diffraction_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(DIFFRACTION_FUZZ)
  # Coverage for the fuzzers reaches into the libraries they call.
  target_compile_options(diffraction_sanitizers INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(diffraction_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Links a target with the project's warnings and sanitizers.
function(diffraction_target_defaults target)
  target_link_libraries(${target} PRIVATE diffraction::warnings diffraction::sanitizers)
endfunction()

# A GoogleTest program registered with CTest.
function(diffraction_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  diffraction_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# One module: the library diffraction_NAME with the alias diffraction::NAME,
# built from the folder's src/*.cpp, its headers in include/ for everyone.
# Headers in internal/ are for the platform's other folders only: they come
# with diffraction::NAME_internal. A module without sources is a header-only
# INTERFACE library. Its tests (tests/*.cpp but the *_probe.cpp programs the
# tests run, all in one program NAME_tests)
# link the module, its internal headers and TEST_LIBS, and see its src/;
# each fuzz/*_fuzzer.cpp is a fuzz target of the same name. A build that
# needs other sources for some of src/ (the web build) names those it leaves
# out (EXCLUDE_SOURCES) and those it takes instead (EXTRA_SOURCES), paths
# relative to the module's folder.
function(diffraction_add_module name)
  cmake_parse_arguments(ARG "" ""
    "PUBLIC_LIBS;PRIVATE_LIBS;INTERNAL_LIBS;TEST_LIBS;EXCLUDE_SOURCES;EXTRA_SOURCES" ${ARGN})
  set(target diffraction_${name})
  file(GLOB sources CONFIGURE_DEPENDS src/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE_SOURCES)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  foreach(extra IN LISTS ARG_EXTRA_SOURCES)
    list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${extra}")
  endforeach()
  if(sources)
    add_library(${target} ${sources})
    target_include_directories(${target} PUBLIC include PRIVATE src)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    diffraction_target_defaults(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE include)
    target_compile_features(${target} INTERFACE cxx_std_20)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
  add_library(diffraction::${name} ALIAS ${target})
  set(internal)
  if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/internal")
    add_library(${target}_internal INTERFACE)
    target_include_directories(${target}_internal INTERFACE internal)
    target_link_libraries(${target}_internal INTERFACE ${target} ${ARG_INTERNAL_LIBS})
    add_library(diffraction::${name}_internal ALIAS ${target}_internal)
    target_include_directories(${target} PRIVATE internal)
    set(internal ${target}_internal)
  endif()
  if(BUILD_TESTING)
    file(GLOB tests CONFIGURE_DEPENDS tests/*.cpp)
    list(FILTER tests EXCLUDE REGEX "_probe\\.cpp$")
    if(tests)
      diffraction_add_test(${name}_tests SOURCES ${tests}
                           LIBS ${target} ${internal} ${ARG_PRIVATE_LIBS} ${ARG_TEST_LIBS})
      target_include_directories(${name}_tests PRIVATE src tests)
    endif()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS fuzz/*_fuzzer.cpp)
  foreach(fuzzer IN LISTS fuzzers)
    get_filename_component(fuzzer_name ${fuzzer} NAME_WE)
    diffraction_add_fuzzer(${fuzzer_name} SOURCES ${fuzzer} LIBS ${target} ${internal})
    if(TARGET ${fuzzer_name})
      target_include_directories(${fuzzer_name} PRIVATE src)
    endif()
  endforeach()
endfunction()

# One program: an executable from SOURCES linking LIBS, with the project's
# defaults. DRIVER_PATH compiles in where it looks for the driver file, and
# FROM_PROGRAM where it looks first, relative to its own directory (empty:
# nowhere); OUTPUT_NAME and DIRECTORY place it (by default the target's own
# name in build/modules/...). SHORT_LIVED, for a program that lives a few
# milliseconds, links the C++ run-time into it: loading and relocating
# libstdc++ would be a large part of its run (not with the sanitizers or the
# fuzzers, whose run-times want the shared one).
function(diffraction_add_program target)
  cmake_parse_arguments(ARG "SHORT_LIVED" "DRIVER_PATH;FROM_PROGRAM;OUTPUT_NAME;DIRECTORY"
                        "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  diffraction_target_defaults(${target})
  if(ARG_SHORT_LIVED AND NOT DIFFRACTION_SANITIZE AND NOT DIFFRACTION_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  # An empty DRIVER_PATH counts: the driver file is then looked for in the
  # working directory only.
  if(DEFINED ARG_DRIVER_PATH OR "DRIVER_PATH" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    target_compile_definitions(${target} PRIVATE DIFFRACTION_DRIVER_PATH="${ARG_DRIVER_PATH}"
                                                 DIFFRACTION_DRIVER_FROM_PROGRAM="${ARG_FROM_PROGRAM}")
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_DIRECTORY}")
  endif()
endfunction()

# A libFuzzer target, built only with DIFFRACTION_FUZZ and clang.
# Its seeds, when it has any, are in the folder fuzz/seeds/NAME beside it.
function(diffraction_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT DIFFRACTION_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE diffraction::warnings)
endfunction()
