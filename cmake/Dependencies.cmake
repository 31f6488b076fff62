# Every dependency comes from Debian's packages; nothing is fetched at configure time.
find_package(PkgConfig REQUIRED)
if(NOT EMSCRIPTEN)
  # The web build has none of these: the page is its own display and saves its own pictures.
  find_package(SDL2 REQUIRED)
  find_package(X11)
  find_package(PNG REQUIRED)
endif()
find_package(Threads REQUIRED)

if(PROJECT_IS_TOP_LEVEL AND NOT EMSCRIPTEN)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)
  pkg_check_modules(MPFR IMPORTED_TARGET mpfr)
  if(DIFFRACTION_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
