#include "imageio/ImageFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <cstring>
#include <new>
#include <string_view>

#include "core/Kernels.h"
#include "imageio/AtomicWrite.h"

namespace tess {
namespace {

constexpr int kJpegQuality = 75;

// Lower-case extension of the file name, "" when it has none: "a/cut.PNG" -> "png";
// "a.d/cut", "cut." and ".png" (a hidden file) -> "".
std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool qtCanWrite(const std::string& ext) {
  return QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(ext));
}

bool canWriteExtension(const std::string& ext) {
  return !ext.empty() && (ext == "bmp" || qtCanWrite(ext));
}

// Wraps the raster without copying; Format_ARGB32 has the same 0xAARRGGBB layout.
QImage wrap(const Raster& img, QImage::Format format) {
  return QImage(reinterpret_cast<const uchar*>(img.data()), img.width(), img.height(),
                static_cast<qsizetype>(img.stride()) * static_cast<qsizetype>(sizeof(Pixel)),
                format);
}

// Alpha forced to 255, colours untouched: a transparent 0x00000000 pixel becomes black.
// Handing Qt an ARGB image for a format without alpha would leave the result to the
// plugin; this way it cannot be composed over white.
QImage opaqueCopy(const Raster& img) {
  QImage out(img.width(), img.height(), QImage::Format_RGB32);
  if (out.isNull()) throw SaveError("there is not enough memory to encode the image");
  for (int y = 0; y < img.height(); ++y) {
    const Pixel* src = img.row(y);
    auto* dst = reinterpret_cast<Pixel*>(out.scanLine(y));
    for (int x = 0; x < img.width(); ++x) dst[x] = src[x] | kOpaque;
  }
  return out;
}

// Lets Qt's encoders write straight into our buffer (no second copy of a 4K picture).
// Positioned writes, since some encoders seek back to patch a header.
class VectorDevice : public QIODevice {
 public:
  explicit VectorDevice(std::vector<std::uint8_t>& out) : out_(out) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  qint64 size() const override { return static_cast<qint64>(out_.size()); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    const auto at = static_cast<std::size_t>(pos());
    const auto n = static_cast<std::size_t>(len);
    if (out_.size() < at + n) out_.resize(at + n);
    std::memcpy(out_.data() + at, data, n);
    return len;
  }

 private:
  std::vector<std::uint8_t>& out_;
};

std::vector<std::uint8_t> encodeWithQt(const QImage& image, const std::string& format,
                                       int quality) {
  std::vector<std::uint8_t> bytes;
  VectorDevice device(bytes);
  QImageWriter writer(&device, QByteArray::fromStdString(format));
  writer.setQuality(quality);
  if (!writer.write(image))
    throw SaveError("the " + format + " encoder failed (" + writer.errorString().toStdString() +
                    ")");
  return bytes;
}

}  // namespace

bool canWriteFormat(const std::string& path) { return canWriteExtension(extensionOf(path)); }

std::vector<std::uint8_t> encodeImage(const Raster& img, const std::string& path) {
  const std::string ext = extensionOf(path);
  if (ext.empty())
    throwSaveError(path,
                   "the file name has no extension, so the image format is unknown (use .png, "
                   ".jpg or .bmp)");
  if (!canWriteExtension(ext))
    throwSaveError(path, "\"." + ext +
                             "\" is not an image format that can be written (use .png, .jpg or "
                             ".bmp)");
  if (img.isEmpty()) throwSaveError(path, "nothing to save, the image is empty");
  // Qt would silently shrink the picture to fit.
  if ((ext == "ico" || ext == "cur") && (img.width() > 256 || img.height() > 256))
    throwSaveError(path, "icon files hold at most 256 x 256 pixels; this image is " +
                             std::to_string(img.width()) + " x " + std::to_string(img.height()));

  try {
    if (ext == "bmp") return encodeBmp(img);
    if (ext == "jpg" || ext == "jpeg") return encodeWithQt(opaqueCopy(img), "jpeg", kJpegQuality);
    const bool alpha = hasTransparency(img);
    return encodeWithQt(wrap(img, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32), ext, -1);
  } catch (const SaveError& e) {
    throwSaveError(path, e.what());
  } catch (const std::bad_alloc&) {
    throwSaveError(path, "there is not enough memory to encode the image");
  }
}

void saveImageFile(const Raster& img, const std::string& path) {
  // Encoded completely before the file system is touched, so an encoder failure cannot
  // leave anything behind.
  const std::vector<std::uint8_t> bytes = encodeImage(img, path);
  writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace tess
