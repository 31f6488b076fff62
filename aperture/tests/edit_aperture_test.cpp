// The barrier editor driven by keys as the keyboard delivers them.
#include "aperture/edit_aperture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/console/key_source.h"
#include "platform/console/keyboard.h"
#include "platform/framebuffer/framebuffer.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "test_support/headless_graphics.h"

namespace aperture {
namespace {

using platform::PcKey;

constexpr PcKey kSpace{0x39, ' '};
constexpr PcKey kHash{0x04, '#'};

// Types the keys one at a time, each only when the keyboard asks for more,
// and lets a test look at the screen at that moment.
class Typist final : public platform::KeySource {
 public:
  explicit Typist(std::vector<PcKey> keys) : keys_(std::move(keys)) {
    platform::AttachKeySource(*this);
  }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;
  ~Typist() override { platform::DetachKeySource(*this); }

  void Pump(int) override {
    if (next_ >= keys_.size()) return;
    if (before_key_) before_key_(next_);
    if (break_at_ && *break_at_ == next_) {
      break_at_.reset();
      platform::RaiseBreak();
      return;
    }
    platform::PushKey(keys_[next_++]);
  }
  bool Exhausted() const override { return next_ >= keys_.size(); }

  // Called with the index of each key before it is typed.
  void BeforeKey(std::function<void(std::size_t)> check) { before_key_ = std::move(check); }
  // Ctrl-Break instead of key `index`.
  void BreakAt(std::size_t index) { break_at_ = index; }

 private:
  std::vector<PcKey> keys_;
  std::size_t next_ = 0;
  std::function<void(std::size_t)> before_key_;
  std::optional<std::size_t> break_at_;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
    ASSERT_EQ(platform::GraphResult(), platform::kGrOk);
    platform::SetColor(15);
  }

  state::ProgramState Edit(std::vector<PcKey> keys) {
    Typist typist(std::move(keys));
    state::ProgramState state;
    EditAperture(state);
    return state;
  }

  static const platform::Framebuffer& DrawnFramebuffer() { return platform::DrawnFramebuffer(); }
};

std::vector<PcKey> Repeat(PcKey key, std::size_t count) {
  return std::vector<PcKey>(count, key);
}

// The picture of a barrier from the cell geometry alone: cell (a, b) spans
// (5a + 150, 5b + 100) to 5 pixels further; open cells are outlines.
platform::Framebuffer ExpectedBarrierPicture(const state::ApertureGrid& mask, int width,
                                             int height) {
  platform::Framebuffer picture(width, height);
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      const int left = 5 * a + 150;
      const int top = 5 * b + 100;
      for (int x = left; x <= left + 5; ++x) {
        for (int y = top; y <= top + 5; ++y) {
          const bool border = x == left || x == left + 5 || y == top || y == top + 5;
          if (mask(a, b) != 1 || border) picture.Set(x, y, 15);
        }
      }
    }
  }
  return picture;
}

TEST_F(EditorTest, SpacesOpenEveryCellAndDrawALattice) {
  const state::ProgramState state = Edit(Repeat(kSpace, 400));
  for (const std::int16_t cell : state.ApertureMask) ASSERT_EQ(cell, 1);
  EXPECT_EQ(state.OpenCellCount, 400);
  for (int y = 0; y < DrawnFramebuffer().height(); ++y) {
    for (int x = 0; x < DrawnFramebuffer().width(); ++x) {
      const bool inside = x >= 155 && x <= 255 && y >= 105 && y <= 205;
      const bool line = inside && (x % 5 == 0 || y % 5 == 0);
      ASSERT_EQ(DrawnFramebuffer().At(x, y), line ? 15 : 0) << x << ", " << y;
    }
  }
}

TEST_F(EditorTest, NoSpaceClosesEveryCellInOneSolidSquare) {
  const state::ProgramState state = Edit(Repeat(kHash, 400));
  for (const std::int16_t cell : state.ApertureMask) ASSERT_EQ(cell, 0);
  EXPECT_EQ(state.OpenCellCount, 0);
  for (int y = 0; y < DrawnFramebuffer().height(); ++y) {
    for (int x = 0; x < DrawnFramebuffer().width(); ++x) {
      const bool inside = x >= 155 && x <= 255 && y >= 105 && y <= 205;
      ASSERT_EQ(DrawnFramebuffer().At(x, y), inside ? 15 : 0) << x << ", " << y;
    }
  }
}

TEST_F(EditorTest, OnlyTheSpaceOpensACell) {
  // Each of these closes one cell; between them a space keeps count honest.
  const std::vector<PcKey> closing = {
      {0x0F, 9},   // Tab
      {0x1C, 13},  // Enter
      {0x01, 27},  // Escape
      {0x0B, '0'}, {0x0A, '9'}, {0x1E, 'a'},
      {0x2C, 'Z'}, {0x2E, 3},  // Ctrl+C: an ordinary character
      {0x39, 255},             // the top code
  };
  std::vector<PcKey> keys;
  for (const PcKey key : closing) {
    keys.push_back(key);
    keys.push_back(kSpace);
  }
  const std::size_t typed = keys.size();
  keys.resize(400, kSpace);
  const state::ProgramState state = Edit(keys);
  for (std::size_t k = 0; k < typed; ++k) {
    const int a = static_cast<int>(k / 20) + 1;
    const int b = static_cast<int>(k % 20) + 1;
    EXPECT_EQ(state.ApertureMask(a, b), k % 2 == 0 ? 0 : 1) << "key " << k;
  }
  EXPECT_EQ(state.OpenCellCount, 400 - static_cast<int>(closing.size()));
}

TEST_F(EditorTest, ExtendedKeysDecideTwoCells) {
  // Alt+D gives 0 and then 32, its scan code: closed, then open.
  // F1 gives 0 and then 59: closed twice.
  std::vector<PcKey> keys = {{0x20, 0}, {0x3B, 0}};
  keys.resize(2 + (400 - 4), kHash);  // 4 cells for the two keys, one for each other
  const state::ProgramState state = Edit(keys);
  EXPECT_EQ(state.ApertureMask(1, 1), 0);
  EXPECT_EQ(state.ApertureMask(1, 2), 1);
  EXPECT_EQ(state.ApertureMask(1, 3), 0);
  EXPECT_EQ(state.ApertureMask(1, 4), 0);
  EXPECT_EQ(state.OpenCellCount, 1);
}

TEST_F(EditorTest, AltF4OnTheLastCellLeavesItsSecondCodeForTheEnd) {
  std::vector<PcKey> keys = Repeat(kSpace, 399);
  keys.push_back({0x6B, 0});  // Alt+F4: 0, then 107, the code of "k"
  const state::ProgramState state = Edit(keys);
  EXPECT_EQ(state.ApertureMask(20, 20), 0);
  EXPECT_EQ(state.OpenCellCount, 399);
  ASSERT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), 107);
}

TEST_F(EditorTest, CellsFollowTheKeysColumnByColumnAndDrawAsTheyAreDecided) {
  std::vector<PcKey> keys;
  state::ApertureGrid expected;
  for (int k = 0; k < 400; ++k) {
    const bool open = (k * 37 + k / 7) % 3 == 0;
    keys.push_back(open ? kSpace : kHash);
    expected(k / 20 + 1, k % 20 + 1) = open ? 1 : 0;
  }
  Typist typist(keys);
  // Before each key is typed, every cell decided so far is on the screen.
  typist.BeforeKey([&](std::size_t k) {
    if (k == 0) return;
    const int a = static_cast<int>((k - 1) / 20) + 1;
    const int b = static_cast<int>((k - 1) % 20) + 1;
    const int left = 5 * a + 150;
    const int top = 5 * b + 100;
    EXPECT_EQ(DrawnFramebuffer().At(left + 5, top + 5), 15) << "cell " << k - 1;
    EXPECT_EQ(DrawnFramebuffer().At(left + 2, top + 2), expected(a, b) == 1 ? 0 : 15)
        << "cell " << k - 1;
  });
  state::ProgramState state;
  EditAperture(state);
  EXPECT_TRUE(state.ApertureMask == expected);
  EXPECT_TRUE(DrawnFramebuffer() == ExpectedBarrierPicture(expected, DrawnFramebuffer().width(),
                                                           DrawnFramebuffer().height()));
}

TEST_F(EditorTest, CtrlBreakEndsTheRunAtTheNextReadWithoutDecidingACell) {
  Typist typist(Repeat(kSpace, 400));
  typist.BreakAt(5);
  state::ProgramState state;
  try {
    EditAperture(state);
    FAIL() << "the editor ran to its end";
  } catch (const platform::ExitStop& stop) {
    EXPECT_EQ(stop.exit_status(), platform::kExitBreak);
  }
  EXPECT_EQ(state.OpenCellCount, 5);
  // The cell of the break stays undrawn.
  EXPECT_EQ(DrawnFramebuffer().At(5 * 1 + 150 + 5, 5 * 6 + 100 + 5), 0);
}

}  // namespace
}  // namespace aperture
