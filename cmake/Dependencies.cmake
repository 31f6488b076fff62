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
  # PNG writing, from the shared library: libpng and zlib read outside
  # input elsewhere, and Debian's security updates reach them there.
  add_library(diffraction_png INTERFACE)
  add_library(diffraction::png ALIAS diffraction_png)
  target_link_libraries(diffraction_png INTERFACE PNG::PNG)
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
