// What a save does to the folder: on failure nothing at all, on success exactly one file.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "imageio/ImageFile.h"

namespace tess {
namespace {

using test::listDir;
using test::readFile;
using test::ScratchDir;
using test::writeFile;

// Bytes that no encoder produces, so any rewrite shows.
const std::string kOldBytes = std::string("old picture\0\x01\x02\xff", 15);

Raster picture() {
  Raster r(40, 30, rgb(200, 10, 10));
  // The clear square forces an alpha channel, and the file size test depends on it. As a 32-bit
  // BMP the pixels take 40 x 30 x 4 = 4800 bytes; an opaque picture is written with 24 bits and
  // would need only 3600, below that test's limit of 4096.
  r.fill({5, 5, 20, 20}, 0x00000000u);
  return r;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The SaveError message for saving img to path; a test failure when nothing is thrown.
std::string failureOf(const Raster& img, const std::string& path) {
  // Only SaveError is caught, so an exception of another type leaves this function and fails the
  // test by itself.
  try {
    saveImageFile(img, path);
  } catch (const SaveError& e) {
    return e.what();
  }
  // This records the failure without stopping the test. The empty text returned next then also
  // fails the caller's checks for words in the message.
  ADD_FAILURE() << "saving " << path << " did not fail";
  return {};
}

// The mask drops the file type bits from the mode, leaving the permissions with the set-id and
// sticky bits.
mode_t permissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Only what follows the last dot of the last path component counts: "cut.png.gz" is judged by
// "gz", and the dot in "a.png/cut" belongs to a folder.
TEST(CanWriteFormat, FollowsTheExtensionIgnoringCase) {
  const struct {
    const char* path;
    bool writable;
  } cases[] = {
      {"/a/cut.png", true}, {"cut.PNG", true}, {"x.d/cut.jpg", true}, {"cut.JpEg", true},
      {"cut.bmp", true},    {"cut.BMP", true}, {"cut.ppm", true},     {"cut.xyz", false},
      {"cut", false},       {"cut.", false},   {"cut.png.gz", false}, {"a.png/cut", false},
      {".png", false},  // a hidden file named "png", no extension
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(canWriteFormat(c.path), c.writable) << c.path;
}

// GoogleTest makes a new fixture object for each test, so each starts with its own folder holding
// one old picture. A test that adds files of its own must take `before` again, or
// expectUntouched() will report them.
class SaveFailure : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "cut.png", kOldBytes);
    before = listDir(dir.path());
  }
  // The folder as it was: same names, the existing picture byte for byte.
  void expectUntouched() {
    EXPECT_EQ(listDir(dir.path()), before);
    EXPECT_EQ(readFile(dir / "cut.png"), kOldBytes);
  }

  ScratchDir dir;
  std::vector<std::string> before;
};

TEST_F(SaveFailure, UnwritableFormatBeforeAnythingIsCreated) {
  writeFile(dir / "cut.xyz", kOldBytes);
  before = listDir(dir.path());
  // "cut.xyz" exists already and the other names do not, so both replacing and creating are
  // covered.
  for (const char* name : {"cut.xyz", "new.xyz", "cut", "cut.", ".png", "cut.png.gz"}) {
    const std::string msg = failureOf(picture(), dir / name);
    EXPECT_TRUE(contains(msg, dir / name)) << msg;
    EXPECT_TRUE(contains(msg, "format")) << msg;
    expectUntouched();
  }
  EXPECT_EQ(readFile(dir / "cut.xyz"), kOldBytes);
}

TEST_F(SaveFailure, EmptyImage) {
  // One zero side is enough to make an image empty, even when the other is not.
  for (const Raster& img : {Raster(), Raster(0, 3), Raster(4, 0)}) {
    const std::string msg = failureOf(img, dir / "cut.png");
    EXPECT_TRUE(contains(msg, "nothing to save")) << msg;
    expectUntouched();
  }
}

// Qt's icon writer would shrink it to fit 256 x 256 without a word.
TEST_F(SaveFailure, IconLargerThanTheFormatHolds) {
  // One pixel over the limit in width only; 256, saved below, is the largest that must still work.
  const std::string msg = failureOf(Raster(257, 16), dir / "cut.ico");
  EXPECT_TRUE(contains(msg, "256")) << msg;
  expectUntouched();
  // This adds a file to the folder, so expectUntouched() can no longer be used after it.
  saveImageFile(Raster(256, 16), dir / "cut.ico");
  EXPECT_EQ(test::identify(dir / "cut.ico", "%w %h"), "256 16");
}

TEST_F(SaveFailure, MissingFolder) {
  const std::string msg = failureOf(picture(), dir / "gone/cut.png");
  EXPECT_TRUE(contains(msg, dir / "gone/cut.png")) << msg;
  EXPECT_TRUE(contains(msg, "does not exist")) << msg;
  expectUntouched();
}

TEST_F(SaveFailure, NameOfAnExistingFolder) {
  // The folder's name ends in a writable extension; otherwise the save would already fail on the
  // format.
  std::filesystem::create_directory(dir / "cut.bmp");
  writeFile(dir / "cut.bmp/inside.txt", "keep");
  before = listDir(dir.path());
  const std::string msg = failureOf(picture(), dir / "cut.bmp");
  EXPECT_TRUE(contains(msg, "folder")) << msg;
  expectUntouched();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "cut.bmp"));
  EXPECT_EQ(listDir(dir / "cut.bmp"), std::vector<std::string>{"inside.txt"});
}

// Root writes anywhere, so the child gives up root for "nobody" first.
int saveAsUnprivileged(const std::string& path, const std::string& expected) {
  // The groups must go before the user id, since after setuid() the process may no longer change
  // them. A process that is not root skips all three calls. 77 tells the parent that the switch
  // failed and the test should be skipped.
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
    return 77;
  try {
    saveImageFile(picture(), path);
  } catch (const SaveError& e) {
    return contains(e.what(), expected) ? 0 : 1;
  }
  return 2;
}

TEST_F(SaveFailure, FolderWithoutWritePermission) {
  ASSERT_EQ(::chmod((dir / "cut.png").c_str(), 0666), 0);  // only the folder is in the way
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // A child process does the save because giving up root cannot be undone and would affect the
  // tests that follow. The folder's mode is put back right afterwards, before any check can end
  // the test.
  const int code =
      test::runInChild([&] { return saveAsUnprivileged(dir / "cut.png", "permission"); });
  ::chmod(dir.path().c_str(), 0755);
  if (code == 77) GTEST_SKIP() << "running as root and cannot switch to uid 65534";
  EXPECT_EQ(code, 0) << "1: other message, 2: no error";
  expectUntouched();
}

// rename() may replace a read-only file in a writable folder; the user said read-only.
TEST_F(SaveFailure, ReadOnlyExistingFile) {
  // Everyone may write to the folder, so the unprivileged child could replace the file; only the
  // file's own mode stands against it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "cut.png").c_str(), 0444), 0);
  const int code =
      test::runInChild([&] { return saveAsUnprivileged(dir / "cut.png", "read-only"); });
  ::chmod(dir.path().c_str(), 0755);
  if (code == 77) GTEST_SKIP() << "running as root and cannot switch to uid 65534";
  EXPECT_EQ(code, 0) << "1: other message, 2: no error";
  expectUntouched();
}

// The disk filling up half-way through: the write stops after 4 KiB with EFBIG.
TEST_F(SaveFailure, FileSizeLimitHalfWay) {
  writeFile(dir / "cut.bmp", kOldBytes);
  before = listDir(dir.path());
  // The limit and the ignored signal apply to the whole process, so they are set in a child and
  // end with it.
  const int code = test::runInChild([&] {
    // Soft and hard limit in bytes. By default, passing the limit raises SIGXFSZ, which kills the
    // process; with the signal ignored, the write returns an error that the save can report.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    ::signal(SIGXFSZ, SIG_IGN);
    try {
      saveImageFile(picture(), dir / "cut.bmp");  // 40x30x4 bytes and headers
    } catch (const SaveError& e) {
      return contains(e.what(), "larger") ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(code, 0) << "1: other message, 2: no error, 3: no limit";
  expectUntouched();
  EXPECT_EQ(readFile(dir / "cut.bmp"), kOldBytes);
}

TEST(Save, ReplacesExistingFileKeepingItsPermissions) {
  ScratchDir dir;
  writeFile(dir / "cut.png", kOldBytes);
  // 0640 is neither the 0600 of a temporary file nor the 0644 of a new one under the common umask,
  // so only permissions taken from the old file pass.
  ASSERT_EQ(::chmod((dir / "cut.png").c_str(), 0640), 0);
  saveImageFile(picture(), dir / "cut.png");
  const test::Decoded d = test::decodeIndependently(dir / "cut.png");
  EXPECT_EQ(d.pixels, test::rgbaPixels(picture()));
  EXPECT_EQ(permissionsOf(dir / "cut.png"), 0640u);
  // Nothing else may be left behind, such as a temporary file.
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"cut.png"});
}

TEST(Save, NewFileHasTheUsualPermissions) {
  ScratchDir dir;
  // The result depends on the umask, 0666 without 022 being 0644, so it is fixed here. It belongs
  // to the whole process and is put back after the save.
  const mode_t old = ::umask(022);
  saveImageFile(picture(), dir / "cut.bmp");
  ::umask(old);
  EXPECT_EQ(permissionsOf(dir / "cut.bmp"), 0644u);  // not a temporary file's 0600
}

TEST(Save, ThroughASymlinkUpdatesItsTarget) {
  ScratchDir dir;
  writeFile(dir / "real.png", kOldBytes);
  // The target is relative and is resolved from the link's own folder, not from the current
  // directory.
  std::filesystem::create_symlink("real.png", dir / "link.png");
  saveImageFile(picture(), dir / "link.png");
  // Renaming a new file onto the link's path would replace the link itself and leave real.png with
  // its old bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  EXPECT_EQ(test::decodeIndependently(dir / "real.png").pixels, test::rgbaPixels(picture()));
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"link.png", "real.png"}));
}

}  // namespace
}  // namespace tess
