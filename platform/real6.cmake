# The six-byte real of the run-time: arithmetic, sine, reading and writing.
target_sources(diffraction_platform PRIVATE src/real6.cpp src/real6_sin.cpp src/real6_parse.cpp)

if(BUILD_TESTING)
  diffraction_add_test(real6_tests
    SOURCES tests/real6_layout_test.cpp tests/real6_parse_test.cpp
    LIBS diffraction::platform)
  if(TARGET PkgConfig::MPFR)
    # Exact arithmetic from GMP and MPFR as the independent oracle.
    diffraction_add_test(real6_oracle_tests
      SOURCES tests/real6_oracle_test.cpp tests/real6_sin_test.cpp tests/real6_parse_oracle_test.cpp
              tests/real6_oracle.cpp
      LIBS diffraction::platform PkgConfig::MPFR PkgConfig::GMP Threads::Threads)
  else()
    message(WARNING "MPFR not found: the Real6 oracle tests are not built (install libmpfr-dev)")
  endif()
endif()

diffraction_add_fuzzer(real6_parse_fuzz SOURCES fuzz/real6_parse_fuzz.cpp LIBS diffraction::platform)
