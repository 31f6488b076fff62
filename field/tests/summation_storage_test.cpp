// What the wave sum keeps for the whole process, its table of terms and its
// finished columns, starts as all zero bits: the program then holds it in
// zero-filled memory, whose pages cost nothing until a thread writes them.
// A default of any other bits puts it in the program's file instead, each
// page read in and copied at its first write, with every other CPU's
// address translations flushed while the threads fill the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "column_summer.h"
#include "field_terms.h"

namespace field {
namespace {

template <typename T>
bool AllZeroBits(const T& object) {
  const auto* bytes = reinterpret_cast<const std::byte*>(&object);
  return std::all_of(bytes, bytes + sizeof object, [](std::byte b) { return b == std::byte{0}; });
}

constinit FieldTerms g_default_terms;
constinit ColumnOutcome g_default_outcome;

TEST(SummationStorage, StartsAsZeroBits) {
  EXPECT_TRUE(AllZeroBits(g_default_terms));
  EXPECT_TRUE(AllZeroBits(g_default_outcome));
}

}  // namespace
}  // namespace field
