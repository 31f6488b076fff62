// The framebuffer as a plain value: a rectangle of palette indices, and drawing
// functions that take it, clip for themselves and cannot fail. Colours here
// are indices 0..15; RGB exists only where a framebuffer is shown or saved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr int kPaletteSize = 16;

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};
using Palette = std::array<Rgb, kPaletteSize>;

// The 8x8 bitmap font: one glyph per byte value. Row 0 is the top; in each
// row byte the most significant bit is the leftmost pixel.
inline constexpr int kGlyphSize = 8;
using Glyph = std::array<std::uint8_t, kGlyphSize>;
struct Font {
  std::array<Glyph, 256> glyphs{};
  friend bool operator==(const Font&, const Font&) = default;
};

// Storage that comes zeroed: calloc, which takes a large block as fresh
// pages of the system, already zero, instead of clearing it; and elements
// made without a value are left as they came. A screen's pages are then
// touched only where something is drawn or read.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  explicit ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t count) {
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { std::free(block); }
  template <typename U>
  void construct(U*) {}  // zero already
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) = default;
};

class Framebuffer {
 public:
  using Pixels = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

  Framebuffer() = default;
  // Every pixel colour 0. Negative sizes give an empty framebuffer.
  Framebuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Colour of a pixel inside the framebuffer; 0 outside it.
  std::uint8_t At(int x, int y) const {
    return Contains(x, y) ? pixels_[Index(x, y)] : std::uint8_t{0};
  }
  // Row y, width() indices from the left; y must lie inside.
  const std::uint8_t* Row(int y) const { return pixels_.data() + Index(0, y); }
  std::uint8_t* Row(int y) { return pixels_.data() + Index(0, y); }
  const Pixels& pixels() const { return pixels_; }

  // Sets a pixel inside the framebuffer; anything outside is ignored.
  void Set(int x, int y, std::uint8_t colour) {
    if (Contains(x, y)) pixels_[Index(x, y)] = colour;
  }
  void Clear(std::uint8_t colour = 0);

  friend bool operator==(const Framebuffer&, const Framebuffer&) = default;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  int width_ = 0;
  int height_ = 0;
  Pixels pixels_;
};

// Colours are taken modulo 16, as a 4-plane display keeps only the low bits.
constexpr std::uint8_t PaletteIndex(int colour) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(colour) & 0x0Fu);
}

// A filled rectangle between two opposite corners, both included, in any order.
void FillRect(Framebuffer& fb, int x1, int y1, int x2, int y2, int colour);
// The outline of that rectangle, one pixel wide, corners included.
void DrawRectOutline(Framebuffer& fb, int x1, int y1, int x2, int y2, int colour);
// Each byte of text as one glyph cell, the first cell's top-left corner at
// (x, y), cells advancing 8 pixels to the right. Only the ink is drawn; the
// paper keeps what was there.
void DrawText(Framebuffer& fb, const Font& font, int x, int y, std::string_view text, int colour);

}  // namespace platform
