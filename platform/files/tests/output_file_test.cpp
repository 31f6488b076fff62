// The output file in process: its temporary file's short name beside the
// target, whatever the target's name, and what it tells of the file it
// replaces.
#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no fixed order, so the names go into a set that can be compared whole.
// Names starting with a dot are included, as the temporary file's does.
std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(OutputFile, TheTemporaryNameIsShortAndCutAtACharacter) {
  struct Case {
    std::string name;
    // At most 32 bytes: 31 z's and the two-byte letter would make 33, so the letter is dropped,
    // while 30 w's and the letter fit exactly.
    std::string kept;  // the part of the name the temporary name keeps
  };
  const std::string l = "\xC5\x82";  // ł, two bytes
  const std::vector<Case> cases = {
      {"a.csv", "a.csv"},
      {std::string(32, 'x'), std::string(32, 'x')},
      {std::string(255, 'y'), std::string(32, 'y')},
      // ł across the cut: kept whole or not at all.
      {std::string(31, 'z') + l + ".png", std::string(31, 'z')},
      {std::string(30, 'w') + l + ".png", std::string(30, 'w') + l},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    // A new directory for each case, so the listing holds this case's file alone. Declared before
    // the OutputFile, it is destroyed after it.
    const test_support::TempDirectory scratch;
    OutputFile file;
    ASSERT_EQ(file.Open((scratch.path() / c.name).string()), 0);
    const std::set<std::string> made = Entries(scratch.path());
    ASSERT_EQ(made.size(), 1U);
    const std::string temporary = *made.begin();
    EXPECT_EQ(temporary.substr(0, c.kept.size() + 2), "." + c.kept + ".");
    // A dot, the kept part, a dot and six more bytes: "a.csv" gives 5 + 2 + 6 = 13, the 255 y's 32
    // + 2 + 6 = 40.
    EXPECT_EQ(temporary.size(), c.kept.size() + 2 + 6) << temporary;
    ASSERT_EQ(file.Begin(), 0);
    ASSERT_EQ(file.Write("bytes"), 0);
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{c.name});
    EXPECT_EQ(test_support::ReadFile(scratch.path() / c.name), "bytes");
  }
}

TEST(OutputFile, ReplacesNamesTheExistingFileItsPathLeadsTo) {
  const test_support::TempDirectory scratch;
  const fs::path real = scratch.path() / "real.txt";
  test_support::WriteFile(real, "kept\n");
  fs::create_symlink("real.txt", scratch.path() / "link");
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  for (const std::string& path :
       {real.string(), (scratch.path() / "link").string(), "/proc/self/root" + real.string()}) {
    SCOPED_TRACE(path);
    // Never committed, so real.txt keeps its inode for the next path; a rename over it would put
    // another in its place.
    OutputFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_TRUE(file.Replaces(info.st_dev, info.st_ino));
    EXPECT_FALSE(file.Replaces(info.st_dev, info.st_ino + 1));
  }
  OutputFile fresh;
  ASSERT_EQ(fresh.Open((scratch.path() / "new.txt").string()), 0);
  EXPECT_FALSE(fresh.Replaces(info.st_dev, info.st_ino));
  // fresh is still in scope here, so its temporary file has to go before the directory is listed.
  fresh.Discard();
  EXPECT_EQ(Entries(scratch.path()), (std::set<std::string>{"link", "real.txt"}));
}

}  // namespace
}  // namespace platform
