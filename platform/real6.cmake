target_sources(diffraction_platform PRIVATE src/real6.cpp)
