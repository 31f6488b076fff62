// The reading of numbers: apart from the editor, so that what only edits
// lines does not need the conversion.
#include "platform/console/console.h"
#include "platform/console/line_editor.h"
#include "platform/real6/real6.h"

namespace platform {
namespace {

// The console's one typed line, shared by every read of the run.
LineReader& TheLineReader() {
  static LineReader reader;
  return reader;
}

}  // namespace

bool LineReader::ReadReal(Real6& value) {
  const auto number = ParseReal(NextToken());
  value = number.value_or(Real6{});
  return number.has_value();
}

bool ReadReal(Real6& value) {
  return TheLineReader().ReadReal(value);
}

void ResetConsoleInput() {
  TheLineReader() = LineReader{};
}

}  // namespace platform
