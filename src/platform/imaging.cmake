# Pictures: the imaging facility on libvips (no Tk), Tk photos from its pixels
# and the themed picture buttons. Included from src/CMakeLists.txt.
# The facility is a library of its own because both the toolkit layer and the
# program use it.
add_library(vantrel_imaging STATIC
  platform/imaging_start.cpp
  platform/imaging_icon.cpp
  platform/imaging_decode.cpp
  platform/imaging_cache.cpp
  platform/imaging_resample.cpp
  platform/imaging_resize.cpp
  platform/imaging_compose.cpp
  platform/imaging_vips.cpp
)
target_include_directories(vantrel_imaging PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vantrel_imaging PUBLIC PkgConfig::VIPS PkgConfig::GMODULE Threads::Threads)

target_sources(vantrel_tk PRIVATE
  tk/photo.cpp
  tk/fixed_window.cpp
  tk/themed/themed_image.cpp
  tk/themed/picture_button.cpp
)
target_link_libraries(vantrel_tk PUBLIC vantrel_imaging)
