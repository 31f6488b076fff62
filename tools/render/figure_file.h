// Where a figure's bytes go: a temporary file beside the named one, renamed
// over it only once every byte is written, so a failed run leaves the user's
// file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace render {

class FigureFile {
 public:
  // Makes the temporary file; a message when it cannot.
  static std::variant<FigureFile, std::string> Open(const std::string& path);

  FigureFile(FigureFile&& other) noexcept;
  FigureFile& operator=(FigureFile&&) = delete;
  FigureFile(const FigureFile&) = delete;
  FigureFile& operator=(const FigureFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~FigureFile();

  // Writes the bytes and puts the file in place; a message when that failed.
  std::optional<std::string> Commit(std::string_view bytes);

 private:
  FigureFile(std::string path, std::string temporary, int descriptor)
      : path_(std::move(path)), temporary_(std::move(temporary)), descriptor_(descriptor) {}
  std::string path_;
  std::string temporary_;
  int descriptor_ = -1;
};

}  // namespace render
