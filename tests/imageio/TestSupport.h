#pragma once
// Helpers for the imageio tests: decoding with outside tools, scratch folders, children.

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QImage>
#include <QImageReader>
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
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Raster.h"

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

#ifndef _WIN32
inline Decoded decodeIndependently(const std::string& path, bool withPixels = true) {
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
#endif

// Paths are UTF-8 strings, as the program's are; on Windows a narrow path would be read in
// the ANSI code page.
inline std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
// JPEG's quantisation tables as PIL reports them, {"0": [...], "1": [...]}, read from the
// file's DQT segments (8-bit tables, in the file's order).
inline QJsonObject jpegQuantization(const std::string& bytes) {
  QJsonObject tables;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 2;
  while (i + 4 <= bytes.size() && byte(i) == 0xff) {
    const int marker = byte(i + 1);
    const std::size_t len = static_cast<std::size_t>(byte(i + 2) << 8 | byte(i + 3));
    if (marker == 0xda) break;  // the picture's data: no more tables
    if (marker == 0xdb) {
      for (std::size_t t = i + 4; t + 65 <= i + 2 + len && t + 65 <= bytes.size(); t += 65) {
        QJsonArray values;
        for (std::size_t k = 1; k <= 64; ++k) values.append(byte(t + k));
        tables[QString::number(byte(t) & 0x0f)] = values;
      }
    }
    i += 2 + len;
  }
  return tables;
}

// Wine runs no Linux program for a Windows one and there is no PIL here: Qt's readers
// decode instead (BMP's is not the writer we ship; PNG and JPEG are Qt's own both ways).
// Format and mode are named as PIL names them.
inline Decoded decodeIndependently(const std::string& path, bool withPixels = true) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(false);
  const QByteArray format = reader.format().toUpper();
  QImage img = reader.read();
  if (img.isNull())
    throw std::runtime_error("Qt cannot decode " + path + ": " +
                             reader.errorString().toStdString());
  Decoded d;
  d.format = format == "PBM" || format == "PGM" || format == "PPM" ? "PPM" : format.toStdString();
  d.mode = img.hasAlphaChannel() ? "RGBA" : "RGB";
  d.width = img.width();
  d.height = img.height();
  if (d.format == "JPEG") d.json["quantization"] = jpegQuantization(readFile(path));
  if (withPixels) {
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        d.pixels.push_back({qRed(p), qGreen(p), qBlue(p), qAlpha(p)});
      }
  }
  return d;
}
#endif

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream(fsPath(path), std::ios::binary) << contents;
}

// Sorted names in dir, hidden ones included (that is where a temporary file would hide).
inline std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(fsPath(dir)))
    names.push_back(utf8Of(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder, world-readable so a child that dropped root can reach it; removed with
// its contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
#ifdef _WIN32
    std::random_device seed;
    for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
      const std::filesystem::path p =
          std::filesystem::temp_directory_path() / ("tess-imageio-" + std::to_string(seed()));
      if (std::filesystem::create_directory(p)) path_ = utf8Of(p);
    }
    if (path_.empty()) throw std::runtime_error("cannot make a scratch folder");
#else
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/tess-imageio-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0755);
#endif
  }
  ~ScratchDir() {
    std::error_code ec;
#ifndef _WIN32
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
#endif
    std::filesystem::remove_all(fsPath(path_), ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

#ifndef _WIN32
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
#endif

}  // namespace tess::test
