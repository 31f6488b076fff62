target_sources(diffraction_platform PRIVATE src/console.cpp)
target_sources(diffraction_platform PRIVATE src/window_keys.cpp)
target_link_libraries(diffraction_platform PRIVATE SDL2::SDL2)
