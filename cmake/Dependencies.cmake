# Every dependency comes from Debian's packages; nothing is fetched at configure time.
find_package(PkgConfig REQUIRED)
if(NOT EMSCRIPTEN)
  # The web build has none of these: the page is its own display and saves its own pictures.
  find_package(SDL2 REQUIRED)
  find_package(X11)
  find_package(PNG REQUIRED)
endif()
find_package(Threads REQUIRED)

if(NOT EMSCRIPTEN)
  # A program that lives a few milliseconds starts in a third of the time
  # linked statically: loading and relocating libstdc++, libpng and the rest is
  # then most of its run. The static archives come with the -dev packages
  # (libc6-dev, libpng-dev, zlib1g-dev). Not with the sanitizers or the
  # fuzzers, whose run-times are shared libraries.
  find_library(DIFFRACTION_C_ARCHIVE NAMES libc.a)
  find_library(DIFFRACTION_PNG_ARCHIVE NAMES libpng16.a libpng.a)
  find_library(DIFFRACTION_ZLIB_ARCHIVE NAMES libz.a)
  mark_as_advanced(DIFFRACTION_C_ARCHIVE DIFFRACTION_PNG_ARCHIVE DIFFRACTION_ZLIB_ARCHIVE)
  if(DIFFRACTION_C_ARCHIVE AND DIFFRACTION_PNG_ARCHIVE AND DIFFRACTION_ZLIB_ARCHIVE
     AND NOT DIFFRACTION_SANITIZE AND NOT DIFFRACTION_FUZZ)
    set(DIFFRACTION_CAN_LINK_STATICALLY ON)
  else()
    set(DIFFRACTION_CAN_LINK_STATICALLY OFF)
  endif()

  # PNG writing: the shared library, or in a program linked statically
  # (diffraction_add_program STATIC) the archives.
  add_library(diffraction_png INTERFACE)
  add_library(diffraction::png ALIAS diffraction_png)
  set(static_program "$<BOOL:$<TARGET_PROPERTY:DIFFRACTION_STATIC>>")
  target_link_libraries(diffraction_png INTERFACE
    "$<$<NOT:${static_program}>:PNG::PNG>"
    "$<${static_program}:${DIFFRACTION_PNG_ARCHIVE};${DIFFRACTION_ZLIB_ARCHIVE};m>")
  target_include_directories(diffraction_png INTERFACE ${PNG_INCLUDE_DIRS})

endif()

if(PROJECT_IS_TOP_LEVEL AND NOT EMSCRIPTEN)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)
  pkg_check_modules(MPFR IMPORTED_TARGET mpfr)
  if(DIFFRACTION_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
