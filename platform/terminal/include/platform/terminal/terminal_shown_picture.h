// What both pictures on a terminal, the half blocks and the image, do once
// they are shown: between frames the cursor rests, saved and hidden, on a
// row of the picture's own (the last of the half blocks, the one below an
// image), from where the picture is taken away or left behind.
#pragma once

#include <string>

namespace platform::terminal {

class ShownPicture {
 public:
  virtual ~ShownPicture() = default;

  // Takes the picture away: the cursor at the start of the row where it
  // began, the rows below erased. The next frame starts a new picture there.
  std::string Erase();
  // The cursor to the line below the picture, colours reset, cursor shown;
  // the picture stays. The next frame starts a new picture there.
  std::string Leave();
  // The terminal was given back by other means: forget where the picture is.
  void Forget() { shown_ = false; }
  bool shown() const { return shown_; }

 protected:
  ShownPicture() = default;
  ShownPicture(const ShownPicture&) = default;
  ShownPicture& operator=(const ShownPicture&) = default;

  // A picture begun: its top `rows_above` rows above the row the cursor
  // rests on, which is the picture's last row (`rests_on_picture`) or the
  // line below it.
  void Begin(int rows_above, bool rests_on_picture) {
    shown_ = true;
    rows_above_ = rows_above;
    rests_on_picture_ = rests_on_picture;
  }
  // What else taking the picture away needs (an image's data freed).
  virtual void AppendErased(std::string& /*out*/) const {}

 private:
  bool shown_ = false;
  int rows_above_ = 0;
  bool rests_on_picture_ = false;
};

}  // namespace platform::terminal
