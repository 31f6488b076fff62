target_sources(diffraction_platform PRIVATE src/console.cpp)
