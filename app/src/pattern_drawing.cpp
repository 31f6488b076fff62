#include "app/pattern_drawing.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/pattern_points.h"
#include "field/intensity_levels.h"
#include "platform/graphics/graphics.h"

namespace app {

namespace {

using platform::Real6;

// The two lowest bands' pixels: the dot's, and band 1's bottom-right.
constexpr std::uint8_t kLowestDot = platform::PaletteIndex(field::kBandBlocks[0][0]);
constexpr std::uint8_t kBandOneDot = platform::PaletteIndex(field::kBandBlocks[1][0]);
constexpr std::uint8_t kBandOneCorner = platform::PaletteIndex(field::kBandBlocks[1][3]);

void DrawBand(platform::Framebuffer& framebuffer, int x, int y, std::size_t band) {
  // Every point's block lies inside a framebuffer the graphics start: its
  // two rows are written straight. Only a smaller framebuffer clips.
  if (x >= 0 && y >= 0 && x + 1 < framebuffer.width() && y + 1 < framebuffer.height()) {
    std::uint8_t* const top = framebuffer.Row(y) + x;
    std::uint8_t* const bottom = framebuffer.Row(y + 1) + x;
    if (band == 0) {
      top[0] = kLowestDot;  // removes the progress dot
    } else if (band == 1) {
      top[0] = kBandOneDot;  // over the progress dot
      bottom[1] = kBandOneCorner;
    } else {
      const field::BandBlock& block = field::kBandBlocks[band];
      top[0] = platform::PaletteIndex(block[0]);
      bottom[0] = platform::PaletteIndex(block[1]);
      top[1] = platform::PaletteIndex(block[2]);
      bottom[1] = platform::PaletteIndex(block[3]);
    }
    return;
  }
  const field::BandBlock& block = field::kBandBlocks[band];
  const int xs[4] = {x, x, x + 1, x + 1};
  const int ys[4] = {y, y + 1, y, y + 1};
  for (std::size_t k = 0; k < block.size(); ++k) {
    if (block[k] != field::kKeepColour) {
      framebuffer.Set(xs[k], ys[k], platform::PaletteIndex(block[k]));
    }
  }
}

// The framebuffer, taken at the first pixel set: until then a stop leaves
// it as it was, and graphics that did not start stop there.
class DrawnAtFirstPixel {
 public:
  bool Taken() const { return framebuffer_ != nullptr; }
  platform::Framebuffer& Get() {
    if (framebuffer_ == nullptr) framebuffer_ = &platform::DrawDirectly();
    return *framebuffer_;
  }
  void Finish() {
    if (framebuffer_ != nullptr) platform::FinishDrawingDirectly();
  }

 private:
  platform::Framebuffer* framebuffer_ = nullptr;
};

}  // namespace

void DrawProgressDots(int column, int first_row, int last_row) {
  platform::Framebuffer& framebuffer = platform::DrawDirectly();
  for (int j = first_row; j <= last_row; ++j) {
    framebuffer.Set(PointX(column), PointY(j), platform::PaletteIndex(kDotColour));
  }
  platform::FinishDrawingDirectly();
}

void ShowPattern(state::ProgramState& state) {
  const field::GreyBands bands(state.OpenCellCount);
  DrawnAtFirstPixel framebuffer;
  // The state's point, its pixel and its level are those of the point the
  // pattern is at, as a stop there leaves them.
  const auto move_to = [&state](int column, int row) {
    state.ScreenColumn = static_cast<std::int16_t>(column);
    state.ScreenRow = static_cast<std::int16_t>(row);
  };
  const auto after_point = [&state](int column, int row) {
    state.IntensityLevel =
        field::IntensityLevelOf(state.ScreenField(column, row), state.OpenCellCount);
    state.PixelX = static_cast<std::int16_t>(PointX(column));
    state.PixelY = static_cast<std::int16_t>(PointY(row));
  };
  int last_column = 0;
  int last_row = 0;
  for (int column = 1; column <= state::kScreenSize; ++column) {
    for (int row = 1; row <= state::kScreenSize; ++row) {
      const Real6 value = state.ScreenField(column, row);
      std::optional<std::size_t> band = bands.Band(value);
      if (!band) {
        move_to(column, row);
        if (last_column != 0) after_point(last_column, last_row);
        band = field::BandOfLevel(field::IntensityLevelOf(value, state.OpenCellCount));
      }
      if (!framebuffer.Taken()) {
        // Graphics that did not start stop at the first pixel, the state
        // at that point.
        move_to(column, row);
        after_point(column, row);
      }
      DrawBand(framebuffer.Get(), PointX(column), PointY(row), *band);
      last_column = column;
      last_row = row;
    }
  }
  move_to(state::kScreenSize + 1, state::kScreenSize + 1);
  after_point(state::kScreenSize, state::kScreenSize);
  framebuffer.Finish();
}

}  // namespace app
