// The built program in a real window on a private X server, for the window
// tests: the expected end screen built from first principles, and the
// fixture that starts the program there and reads its window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/frame_and_labels.h"
#include "app/pattern_points.h"
#include "app/run.h"
#include "field/compute_field.h"
#include "platform/framebuffer/framebuffer.h"
#include "platform/graphics/graphics.h"
#include "state/program_state.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/headless_graphics.h"
#include "test_support/rgb_image.h"
#include "test_support/tmux_server.h"
#include "test_support/xvfb_session.h"

namespace app::window_tests {

using test_support::RgbImage;
using test_support::XvfbSession;
using namespace std::chrono_literals;

// What the programs in a real window get besides the display: the desktop
// libraries' own leaks are not the program's.
inline const std::string kLeakSuppressions =
    "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS;

// A double slit: aperture columns 8 and 13 open over rows 4 to 17.
inline bool IsOpen(int a, int b) {
  return (a == 8 || a == 13) && b >= 4 && b <= 17;
}

// The screen at the end of the run, drawn from first principles: the run's
// frame and labels as the library draws them, then every cell as an outline
// or a solid square, then every screen point's 2x2 block by its band.
inline platform::Framebuffer ExpectedEndScreen(const state::ProgramState& computed) {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  app::DrawFrameAndLabels();
  app::DrawEndLabel();
  platform::Framebuffer screen = platform::DrawnFramebuffer();

  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      const int x = 5 * a + 150;
      const int y = 5 * b + 100;
      for (int px = x; px <= x + 5; ++px) {
        for (int py = y; py <= y + 5; ++py) {
          const bool edge = px == x || px == x + 5 || py == y || py == y + 5;
          if (!IsOpen(a, b) || edge) screen.Set(px, py, 15);
        }
      }
    }
  }
  const platform::Real6 hundred = platform::Real6::FromInt(100);
  const platform::Real6 n = platform::Real6::FromInt(computed.OpenCellCount);
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      const int level = platform::Round(computed.ScreenField(i, j) * hundred / n / n);
      // Top-left, top-right, bottom-left, bottom-right, by band.
      static constexpr struct {
        int above;
        std::uint8_t colours[4];
      } kBands[] = {{90, {15, 15, 15, 15}}, {75, {15, 7, 7, 15}}, {60, {7, 7, 7, 7}},
                    {45, {7, 8, 8, 7}},     {35, {8, 8, 8, 8}},   {20, {8, 0, 0, 8}},
                    {-1, {0, 0, 0, 0}}};
      for (const auto& band : kBands) {
        if (level > band.above) {
          const int x = app::PointX(i);
          const int y = app::PointY(j);
          screen.Set(x, y, band.colours[0]);
          screen.Set(x + 1, y, band.colours[1]);
          screen.Set(x, y + 1, band.colours[2]);
          screen.Set(x + 1, y + 1, band.colours[3]);
          break;
        }
      }
    }
  }
  return screen;
}

inline state::ProgramState ComputedField(int wavelength, int distance) {
  state::ProgramState state;
  state.Wavelength = platform::Real6::FromInt(wavelength);
  state.ScreenDistance = platform::Real6::FromInt(distance);
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      state.ApertureMask(a, b) = IsOpen(a, b) ? 1 : 0;
      state.OpenCellCount = static_cast<std::int16_t>(state.OpenCellCount + (IsOpen(a, b) ? 1 : 0));
    }
  }
  field::ComputeFieldReference(app::FieldSetupOf(state), state.ScreenField);
  return state;
}

inline std::string CellKeys() {
  std::string keys;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) keys += IsOpen(a, b) ? " space" : " x";
  }
  return keys;
}

// The program started on a private X server with the given standard input,
// and its window.
class ProgramInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SUPPORT_NEED_PROGRAMS({"Xvfb", "xdotool", "xwd"});
    x_ = std::make_unique<XvfbSession>(1280, 1024);
    ASSERT_TRUE(x_->Started());
  }

  void TearDown() override {
    // A run still going ends with its display, and so does every window
    // kept after a run.
    x_.reset();
    if (program_.joinable()) program_.join();
  }

  // Starts the program in its own working directory; does not wait.
  void StartProgram(const std::string& input) {
    working_directory_ = test_support::MakeTempDirectory();
    program_ = std::thread([this, input] {
      test_support::ChildOptions options;
      options.program = DIFFRACTION_PROGRAM;
      options.environment = {"DISPLAY=" + x_->display(), "SDL_AUDIODRIVER=dummy",
                             kLeakSuppressions};
      options.working_directory = working_directory_;
      options.input = {{input}};
      options.timeout = 90s;
      result_ = test_support::RunChild(options);
      ended_ = std::chrono::steady_clock::now();
    });
  }

  // Starts the program and waits for its window, which gets the keyboard.
  void Start(const std::string& input) {
    StartProgram(input);
    const auto window_id = x_->Shell("xdotool search --sync --onlyvisible --name diffraction");
    ASSERT_TRUE(window_id.has_value());
    window_ = window_id->substr(0, window_id->find('\n'));
    ASSERT_TRUE(x_->Shell("xdotool windowfocus --sync " + window_).has_value());
  }

  // The one visible window named diffraction other than `not_this`, waiting
  // up to 10 seconds for it; "" if there is none.
  std::string AwaitOtherWindow(const std::string& not_this) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      const auto found = x_->Shell("xdotool search --onlyvisible --name diffraction");
      if (!found) continue;
      std::istringstream ids(*found);
      std::vector<std::string> others;
      for (std::string id; ids >> id;) {
        if (id != not_this) others.push_back(id);
      }
      if (others.size() == 1) return others[0];
    }
    return "";
  }

  // True once no window named diffraction is visible (10 seconds at most).
  bool AwaitNoWindow() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      if (!x_->Shell("xdotool search --onlyvisible --name diffraction")) return true;
    }
    return false;
  }

  // The window's title as soon as `accept` takes it (10 seconds at most),
  // else the last one read.
  std::string AwaitTitle(const std::string& window,
                         const std::function<bool(const std::string&)>& accept) {
    std::string title;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      const auto name = x_->Shell("xdotool getwindowname " + window);
      if (!name) continue;
      title = name->substr(0, name->find('\n'));
      if (accept(title)) break;
    }
    return title;
  }

  struct Geometry {
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
  };

  Geometry GeometryOf(const std::string& window) const {
    Geometry geometry;
    const auto shell = x_->Shell("xdotool getwindowgeometry --shell " + window);
    if (!shell) return geometry;
    std::istringstream lines(*shell);
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = line.substr(0, equals);
      const int value = std::atoi(line.c_str() + equals + 1);
      if (name == "X") geometry.x = value;
      if (name == "Y") geometry.y = value;
      if (name == "WIDTH") geometry.width = value;
      if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
  }

  // What the X screen shows inside `place`, compared with `screen` enlarged
  // by the window's whole factor: "" when they agree.
  std::string CompareOnScreen(const Geometry& place, const RgbImage& screen) const {
    const auto shot = x_->Shell("xwd -silent -root");
    if (!shot) return "xwd failed";
    std::string problem;
    const auto root = test_support::ParseXwd(*shot, &problem);
    if (!root) return problem;
    if (place.x < 0 || place.y < 0 || place.x + place.width > root->width ||
        place.y + place.height > root->height || place.width <= 0 || place.height <= 0) {
      return "the window does not lie on the screen";
    }
    RgbImage part;
    part.width = place.width;
    part.height = place.height;
    for (int y = 0; y < place.height; ++y) {
      for (int x = 0; x < place.width; ++x)
        part.pixels.push_back(root->At(place.x + x, place.y + y));
    }
    return test_support::CompareScaled(part, screen, test_support::LargestWholeScale(part, screen));
  }

  // The process that owns the window, as its _NET_WM_PID says; 0 if unknown.
  pid_t OwnerOf(const std::string& window) const {
    const auto pid = x_->Shell("xdotool getwindowpid " + window);
    return pid ? static_cast<pid_t>(std::atol(pid->c_str())) : 0;
  }

  // Waits until the window shows `screen` enlarged by the window's whole
  // factor: "", or how the last picture differed.
  std::string AwaitScreen(const RgbImage& screen) {
    std::string difference = "no picture taken";
    for (int attempt = 0; attempt < 150 && !difference.empty(); ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      const auto shot = x_->Shell("xwd -silent -id " + window_);
      if (!shot) continue;
      const auto image = test_support::ParseXwd(*shot, &difference);
      if (image) {
        difference = test_support::CompareScaled(*image, screen,
                                                 test_support::LargestWholeScale(*image, screen));
      }
    }
    return difference;
  }

  // Types "k" into the window and waits for the end of the run.
  void EndWithK() {
    ASSERT_TRUE(x_->Shell("xdotool key k").has_value());
    program_.join();
    EXPECT_FALSE(result_.timed_out);
    EXPECT_EQ(result_.exit_status, 0) << result_.errors;
  }

  std::unique_ptr<XvfbSession> x_;
  std::thread program_;
  std::string working_directory_;
  std::string window_;
  test_support::ChildResult result_;
  std::chrono::steady_clock::time_point ended_;
};

// True once the process has ended (gone, or a zombie nobody reaps), waiting
// up to 10 seconds.
inline bool AwaitProcessEnd(pid_t pid) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms);
    const std::string stat = test_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto after_name = stat.rfind(')');
    if (after_name != std::string::npos && stat.compare(after_name, 3, ") Z") == 0) return true;
  }
  return false;
}

// Accepts a title that begins with `prefix`.
inline std::function<bool(const std::string&)> Beginning(const std::string& prefix) {
  return [prefix](const std::string& title) { return title.rfind(prefix, 0) == 0; };
}

inline bool IsPlainTitle(const std::string& title) {
  return title == "diffraction";
}

// The screen of a run whose cells are all opaque at the moment of its stop,
// drawn by the batch renderer.
// The screen an all-opaque run stops at: frame and labels, 400 solid cells
// and a light-green dot on every screen point, no end label.
inline RgbImage AllOpaqueStopScreen() {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  app::DrawFrameAndLabels();
  platform::Framebuffer screen = platform::DrawnFramebuffer();
  for (int px = 155; px <= 255; ++px) {
    for (int py = 105; py <= 205; ++py) screen.Set(px, py, 15);
  }
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) screen.Set(app::PointX(i), app::PointY(j), app::kDotColour);
  }
  return test_support::ImageOf(screen, platform::DriverPalette());
}

}  // namespace app::window_tests
