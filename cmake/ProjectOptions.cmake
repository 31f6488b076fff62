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

# A libFuzzer target, built only with DIFFRACTION_FUZZ and clang.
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
