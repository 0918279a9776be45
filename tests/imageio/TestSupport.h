#pragma once
// Helpers for the imageio tests: decoding with outside tools, scratch folders, children.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Color.h"
#include "Raster.h"

namespace tess::test {

using Rgba = std::array<int, 4>;

inline Rgba rgbaOf(Pixel p) { return {pixelRed(p), pixelGreen(p), pixelBlue(p), pixelAlpha(p)}; }

inline std::vector<Rgba> rgbaPixels(const Raster& img) {
  std::vector<Rgba> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) out.push_back(rgbaOf(img.at(x, y)));
  return out;
}

// Output of a program that must exit 0.
inline std::string run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error(program.toStdString() + " " + args.join(' ').toStdString() +
                             " failed: " + p.readAllStandardError().toStdString());
  return p.readAllStandardOutput().toStdString();
}

struct Decoded {
  std::string format;  // PIL's name: "PNG", "JPEG", "BMP", ...
  std::string mode;    // "RGB", "RGBA", ...
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row-major; alpha 255 in modes without alpha
  QJsonObject json;
};

inline Decoded decodeWithPil(const std::string& path, bool withPixels = true) {
  QStringList args{QStringLiteral(TESS_TEST_SCRIPTS_DIR "/decode_image.py"),
                   QString::fromStdString(path)};
  if (!withPixels) args << QStringLiteral("--no-pixels");
  const std::string out = run(QStringLiteral("/usr/bin/python3"), args);
  Decoded d;
  d.json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  d.format = d.json["format"].toString().toStdString();
  d.mode = d.json["mode"].toString().toStdString();
  d.width = d.json["size"][0].toInt();
  d.height = d.json["size"][1].toInt();
  for (const auto& p : d.json["pixels"].toArray()) {
    const QJsonArray a = p.toArray();
    d.pixels.push_back({a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()});
  }
  return d;
}

// ImageMagick's view of the file, e.g. identify(path, "%m %w %h") == "BMP 5 3".
inline std::string identify(const std::string& path, const char* format) {
  return run(QStringLiteral("identify"), {QStringLiteral("-format"), QString::fromLatin1(format),
                                          QString::fromStdString(path)});
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Sorted names in dir, hidden ones included (that is where a temporary file would hide).
inline std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder, world-readable so a child that dropped root can reach it; removed with
// its contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/tess-imageio-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0755);
  }
  ~ScratchDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs body in a forked child (for process-wide limits and identities); returns its
// exit code, or 128 + the signal that ended it.
inline int runInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 100;
    try {
      code = body();
    } catch (...) {
      code = 101;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tess::test
