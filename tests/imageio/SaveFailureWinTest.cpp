// What a save does to the folder on Windows: on failure nothing at all, on success exactly
// one file. Windows's own ways to fail: a read-only file, a file another program holds
// open, a name Windows forbids.

// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
  r.fill({5, 5, 20, 20}, 0x00000000u);
  return r;
}

std::wstring wide(const std::string& s) { return test::fsPath(s).wstring(); }

struct FailureCase {
  const char* name;
  const char* target;  // in the scratch folder
  const char* cause;   // part of the message
  // Puts the obstacle in place; returns what takes it away again.
  std::function<std::function<void()>(const std::string& dir)> obstacle;
};

TEST(SaveFailureWindows, LeavesTheFolderAsItWasAndSaysWhy) {
  const FailureCase cases[] = {
      {"missing folder", "gone\\cut.png", "does not exist", nullptr},
      {"a file where a folder should be", "cut.png\\cut.png", "is not a folder", nullptr},
      {"a name Windows forbids", "cut?.png", "not allowed on Windows", nullptr},
      {"a folder of that name", "cut.bmp", "a folder of that name already exists",
       [](const std::string& dir) -> std::function<void()> {
         std::filesystem::create_directory(test::fsPath(dir + "\\cut.bmp"));
         return nullptr;
       }},
      {"a read-only file", "cut.png", "read-only",
       [](const std::string& dir) -> std::function<void()> {
         const std::wstring path = wide(dir + "\\cut.png");
         EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
         return [path] { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); };
       }},
      {"a file another program holds open", "cut.png", "another program",
       [](const std::string& dir) -> std::function<void()> {
         HANDLE held = CreateFileW(wide(dir + "\\cut.png").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         return [held] { CloseHandle(held); };
       }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeFile(dir / "cut.png", kOldBytes);
    const std::function<void()> clear = c.obstacle ? c.obstacle(dir.path()) : nullptr;
    const auto before = listDir(dir.path());
    const std::string path = dir.path() + "\\" + c.target;
    std::string msg;
    try {
      saveImageFile(picture(), path);
    } catch (const SaveError& e) {
      msg = e.what();
    }
    if (clear) clear();
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
    EXPECT_EQ(listDir(dir.path()), before);
    EXPECT_EQ(readFile(dir / "cut.png"), kOldBytes);
  }
}

// Qt's file dialog gives forward slashes; a name outside ASCII arrives as itself.
TEST(SaveWindows, ReplacesTheFileAndLeavesNothingElse) {
  ScratchDir dir;
  for (const std::string name : {"cut.png", "Schnitt \xC3\xA4\xE2\x82\xAC.bmp"}) {
    SCOPED_TRACE(name);
    writeFile(dir / name, kOldBytes);
    std::string slashed = dir / name;
    for (char& ch : slashed)
      if (ch == '\\') ch = '/';
    saveImageFile(picture(), slashed);
    EXPECT_EQ(readFile(dir / name), [&] {
      const std::vector<std::uint8_t> b = encodeImage(picture(), name);
      return std::string(b.begin(), b.end());
    }());
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{name});
    const DWORD attributes = GetFileAttributesW(wide(dir / name).c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_HIDDEN) << "the temporary file's attribute stayed";
    std::filesystem::remove(test::fsPath(dir / name));
  }
}

}  // namespace
}  // namespace tess
