target_sources(diffraction_platform PRIVATE src/graphics.cpp)
