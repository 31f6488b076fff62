// The Debian package, made by CPack from this build's install: lintian finds
// nothing wrong with it, it holds every file a user and a desktop look for,
// its programs run from where it is unpacked, and its man pages, desktop
// entry and metainfo pass their own tools.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/version.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunToEnd;

// SetUpTestSuite and SetUp both check this one list, so a tool that a test passes to Tool has to
// be named here. No test runs dpkg-shlibdeps or file itself: they are there for CPack's Debian
// generator, which can call them to work out library dependencies.
const std::vector<std::string> kTools = {
    "dpkg-deb", "dpkg-shlibdeps",        "file",        "lintian",
    "man",      "desktop-file-validate", "appstreamcli"};
// Has to stand above kFiles, whose initializer uses it: globals of one source file are initialized
// in the order they are defined.
const std::string kAppId = "org.diffraction.Diffraction";

// Every file the package must hold, below its root.
const std::vector<std::string> kFiles = {
    "usr/bin/diffraction",
    "usr/bin/diffraction-render",
    "usr/bin/diffraction-picture",
    "usr/libexec/diffraction/diffraction-render-figures",
    "usr/share/diffraction/EGAVGA.BGI",
    "usr/share/man/man1/diffraction.1.gz",
    "usr/share/man/man1/diffraction-render.1.gz",
    "usr/share/man/man1/diffraction-picture.1.gz",
    "usr/share/bash-completion/completions/diffraction-render",
    "usr/share/zsh/vendor-completions/_diffraction-render",
    "usr/share/fish/vendor_completions.d/diffraction-render.fish",
    "usr/share/applications/" + kAppId + ".desktop",
    "usr/share/icons/hicolor/256x256/apps/" + kAppId + ".png",
    "usr/share/metainfo/" + kAppId + ".metainfo.xml",
    "usr/share/doc/diffraction/copyright",
    "usr/share/doc/diffraction/changelog.Debian.gz",
    "usr/share/doc/diffraction/changelog.gz",
    "usr/share/doc/diffraction/LICENSE",
    "usr/share/doc/diffraction/README.md",
    "usr/share/lintian/overrides/diffraction",
};

// The package, made once for all the tests, and its contents unpacked.
class Package : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test's SetUp. It asserts nothing: an early return
  // leaves deb_ empty, and SetUp reports that for each test.
  static void SetUpTestSuite() {
    if (!test_support::MissingPrograms(kTools).empty()) return;
    scratch_ = std::make_unique<test_support::TempDirectory>();
    made_ =
        RunToEnd(DIFFRACTION_CPACK_COMMAND, {"--config", DIFFRACTION_BUILD_DIR "/CPackConfig.cmake",
                                             "-B", (scratch_->path() / "out").string()});
    // CPack leaves its staging tree in the same directory, so the package is picked by its
    // extension, and only at the top level.
    for (const auto& entry : fs::directory_iterator(scratch_->path() / "out")) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    if (deb_.empty()) return;
    root_ = scratch_->path() / "root";
    // Extracting with -x installs nothing and runs no maintainer scripts, so the tests need no
    // root rights and leave the system's package database alone.
    unpacked_ = RunToEnd("/usr/bin/dpkg-deb", {"-x", deb_.string(), root_.string()});
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  // The order matters: tools first, then the package, then its unpacking, so the first cause is
  // the one reported. A fatal failure here keeps the test's body from running.
  void SetUp() override {
    TEST_SUPPORT_NEED_PROGRAMS(kTools);
    ASSERT_FALSE(deb_.empty()) << made_.output << made_.errors;
    ASSERT_EQ(unpacked_.exit_status, 0) << unpacked_.errors;
  }

  // The lookup's result is dereferenced unchecked, so `name` must be one of kTools, which SetUp
  // has asked for by then.
  static test_support::ChildResult Tool(const std::string& name,
                                        const std::vector<std::string>& arguments) {
    return RunToEnd(*test_support::FindProgram(name), arguments);
  }

  // Static because GoogleTest builds a new fixture object for each test, while the package is made
  // only once.
  static inline std::unique_ptr<test_support::TempDirectory> scratch_;
  static inline test_support::ChildResult made_;
  static inline test_support::ChildResult unpacked_;
  static inline fs::path deb_;
  static inline fs::path root_;
};

TEST_F(Package, IsNamedForTheVersion) {
  // Debian's form is name_version-revision_architecture: version 1.2.3 would give
  // diffraction_1.2.3-1_amd64.deb.
  EXPECT_EQ(deb_.filename().string(),
            std::string("diffraction_") + diffraction::kVersion + "-1_amd64.deb");
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
  // A limit of 0 makes lintian show every instance of a tag instead of cutting off repeated ones.
  const auto checked = Tool("lintian", {"--tag-display-limit", "0", deb_.string()});
  std::istringstream lines(checked.output + checked.errors);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    // Only errors and warnings count; lintian's informational lines and notes are passed over.
    // Collecting the lines lets one failure show them all.
    if (line.starts_with("E:") || line.starts_with("W:")) found += line + "\n";
  }
  EXPECT_EQ(found, "");
}

TEST_F(Package, HoldsEveryFile) {
  const auto listed = Tool("dpkg-deb", {"-c", deb_.string()});
  ASSERT_EQ(listed.exit_status, 0) << listed.errors;
  for (const std::string& file : kFiles) {
    // The listing ends each line with the path. The space and "./" before it and the newline after
    // it make the match exact: usr/bin/diffraction-render cannot stand in for usr/bin/diffraction.
    EXPECT_NE(listed.output.find(" ./" + file + "\n"), std::string::npos) << file;
  }
}

// Unpacked anywhere, the programs find their driver file and each other
// beside themselves.
TEST_F(Package, ProgramsRunFromWhereItIsUnpacked) {
  const fs::path bin = root_ / "usr" / "bin";
  const std::string version = std::string(" ") + diffraction::kVersion + "\n";
  const auto simulator = RunToEnd((bin / "diffraction").string(), {"--version"});
  EXPECT_EQ(simulator.output, "diffraction" + version);
  const auto renderer = RunToEnd((bin / "diffraction-render").string(), {"--version"});
  EXPECT_EQ(renderer.output, "diffraction-render" + version);

  const test_support::TempDirectory out;
  const std::vector<std::string> run = {"--wavelength", "5",        "--distance",
                                        "30",           "--preset", "double-slit"};
  std::vector<std::string> png = run;
  png.insert(png.end(), {"--png", (out.path() / "screen.png").string()});
  const auto rendered = RunToEnd((bin / "diffraction-render").string(), png);
  EXPECT_EQ(rendered.exit_status, 0) << rendered.errors;
  EXPECT_TRUE(fs::is_regular_file(out.path() / "screen.png"));

  std::vector<std::string> figure = run;
  figure.insert(figure.end(), {"--figure", (out.path() / "figure.svg").string()});
  const auto drawn = RunToEnd((bin / "diffraction-render").string(), figure);
  EXPECT_EQ(drawn.exit_status, 0) << drawn.errors;
  EXPECT_TRUE(fs::is_regular_file(out.path() / "figure.svg"));

  // Without arguments the program is expected to end with status 2, which is enough to show that
  // it starts from the unpacked tree.
  const auto picture = RunToEnd((bin / "diffraction-picture").string(), {});
  EXPECT_EQ(picture.exit_status, 2) << picture.errors;
}

TEST_F(Package, ManPagesRenderWithoutWarnings) {
  for (const char* page : {"diffraction", "diffraction-render", "diffraction-picture"}) {
    SCOPED_TRACE(page);
    const fs::path file = root_ / "usr/share/man/man1" / (std::string(page) + ".1.gz");
    test_support::ChildOptions options;
    options.program = *test_support::FindProgram("man");
    options.arguments = {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", file.string()};
    // A fixed locale and width keep the rendering independent of the terminal and settings of
    // whoever runs the test.
    options.environment = {"LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80"};
    const auto shown = test_support::RunChild(options);
    EXPECT_EQ(shown.exit_status, 0) << shown.errors;
    // man can report formatting warnings and still exit with 0, so its error stream has to be
    // empty as well.
    EXPECT_EQ(shown.errors, "");
    std::string title = page;
    // The page header carries the name in capitals, as in DIFFRACTION-RENDER(1). The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(shown.output.starts_with(title + "(1)")) << shown.output;
  }
}

TEST_F(Package, DesktopEntryAndMetainfoPassTheirValidators) {
  const auto desktop = Tool("desktop-file-validate",
                            {(root_ / "usr/share/applications" / (kAppId + ".desktop")).string()});
  EXPECT_EQ(desktop.exit_status, 0) << desktop.output << desktop.errors;
  // The validator may print warnings or hints for an entry it accepts, so silence is required too.
  EXPECT_EQ(desktop.output + desktop.errors, "");
  // With --no-net the web addresses in the metainfo are not fetched, so the result does not hang
  // on a connection. Only the status is judged, since appstreamcli also prints a report on
  // success.
  const auto metainfo =
      Tool("appstreamcli", {"validate", "--no-net",
                            (root_ / "usr/share/metainfo" / (kAppId + ".metainfo.xml")).string()});
  EXPECT_EQ(metainfo.exit_status, 0) << metainfo.output << metainfo.errors;
}

}  // namespace
