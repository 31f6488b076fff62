// The web build has no PNG library: the page saves its canvas itself, and a
// tool built for the browser that is asked for a PNG reports that it cannot.
#include <cerrno>

#include "platform/framebuffer/png.h"

namespace platform {

int EncodePng(const Framebuffer&, const Palette&, int, std::string&, PngUse) noexcept {
  return ENOTSUP;
}

int EncodeRgbPng(int, int, std::span<const std::uint8_t>, std::string&) noexcept {
  return ENOTSUP;
}

int WritePng(const Framebuffer&, const Palette&, const std::string&, int) noexcept {
  return ENOTSUP;
}

int WritePng(const Framebuffer&, const std::string&, int) noexcept {
  return ENOTSUP;
}

}  // namespace platform
