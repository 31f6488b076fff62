# The page's key table is plain C++: its tests run in the native build.
if(BUILD_TESTING)
  diffraction_add_test(page_keys_tests
    SOURCES web/tests/page_keys_test.cpp web/src/page_keys.cpp
    LIBS diffraction::console diffraction::console_internal)
  target_include_directories(page_keys_tests PRIVATE web/src)
endif()
