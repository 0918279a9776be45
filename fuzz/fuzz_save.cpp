// The save pipeline without the disk: cutOut, makeTransparent and encodeImage. A cut-out
// has the size of the slot put in order and clipped and holds the capture's pixels made
// opaque; the transparency clears exactly the similar pixels; an encoding either fails
// with a SaveError naming the file or decodes back to the picture (PNG, BMP exactly; JPEG
// and the rest in size), and a BMP's header sizes agree with each other and the bytes.
#include <QByteArray>
#include <QImage>
#include <cctype>
#include <string>

#include "FuzzInput.h"
#include "core/Kernels.h"
#include "core/Objects.h"
#include "imageio/ImageFile.h"

using namespace tess;
using namespace tess::fuzz;

namespace {

using i64 = std::int64_t;

const char* const kNames[] = {
    "cut.png", "a/Cut.PNG", "cut.jpg", "cut.JPEG", "cut.bmp", "x.d/cut.BMP", "cut.ppm",
    "cut.ico", "cut.xyz",   "cut",     "cut.",     ".png",    "a.png/cut",   "cut.png.gz",
};

// Takes the text after the last dot of the last path component, in lower case. A dot that starts
// the name begins no extension: "a/Cut.PNG" gives "png" and "cut.png.gz" gives "gz", while ".png",
// "cut." and "a.png/cut" give the empty string.
std::string extensionOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, since 0x80
// or more shifted by 24 does not fit an int. The caller must make sure that at + 3 lies inside the
// vector.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool anyTransparent(const Raster& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pixelAlpha(img.at(x, y)) != 0xff) return true;
  return false;
}

void checkBmp(const std::vector<std::uint8_t>& b, const Raster& img) {
  const bool alpha = anyTransparent(img);
  // Has to come first: the fixed header reads below go up to byte 37. 54 is the 14-byte file
  // header plus the shorter, 40-byte info header.
  FUZZ_CHECK(b.size() >= 54 && b[0] == 'B' && b[1] == 'M');
  const std::uint32_t fileSize = u32At(b, 2), offset = u32At(b, 10), header = u32At(b, 14);
  FUZZ_CHECK(fileSize == b.size());
  FUZZ_CHECK(header == (alpha ? 124u : 40u) && offset == 14 + header);
  FUZZ_CHECK(u32At(b, 18) == static_cast<std::uint32_t>(img.width()));
  // A positive height means rows stored bottom-up, which the pixel loop relies on.
  FUZZ_CHECK(u32At(b, 22) == static_cast<std::uint32_t>(img.height()));
  FUZZ_CHECK((b[26] | b[27] << 8) == 1);
  FUZZ_CHECK((b[28] | b[29] << 8) == (alpha ? 32 : 24));
  // A 24-bit row is padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 *
  // 4 makes that 16. At 32 bits no padding arises.
  const std::uint64_t row = alpha ? i64{img.width()} * 4 : (i64{img.width()} * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = u32At(b, 34);
  FUZZ_CHECK(imageSize == row * static_cast<std::uint64_t>(img.height()));
  // As fileSize equals the vector's size, this also keeps the pixel reads below inside the vector.
  FUZZ_CHECK(std::uint64_t{offset} + imageSize == fileSize);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // The picture's top row is the last one stored: at height 3, y = 0 reads stored row 2.
      const std::uint8_t* p =
          b.data() + offset + (img.height() - 1 - y) * row + x * (alpha ? 4 : 3);
      const Pixel want = img.at(x, y);
      FUZZ_CHECK(p[0] == pixelBlue(want) && p[1] == pixelGreen(want) && p[2] == pixelRed(want));
      if (alpha) FUZZ_CHECK(p[3] == pixelAlpha(want));
    }
}

// Holds encodeImage to its rules in both directions: a SaveError needs a reason (an extension not
// listed, an empty picture or an icon over 256 a side), and a success needs all of these absent.
// Refusing a good picture therefore fails the check just as accepting a bad one does.
void encode(const Raster& img, const std::string& name) {
  const std::string ext = extensionOf(name);
  const bool writable =
      ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "ppm" || ext == "ico";
  const bool fits = (ext != "ico") || (img.width() <= 256 && img.height() <= 256);
  std::vector<std::uint8_t> bytes;
  try {
    bytes = encodeImage(img, name);
  } catch (const SaveError& e) {
    FUZZ_CHECK(!writable || img.isEmpty() || !fits);
    FUZZ_CHECK(std::string(e.what()).find(name) != std::string::npos);
    return;
  }
  FUZZ_CHECK(writable && !img.isEmpty() && fits && !bytes.empty());
  if (ext == "bmp") {
    checkBmp(bytes, img);
    return;
  }
  const QImage back = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
  FUZZ_CHECK(!back.isNull());
  FUZZ_CHECK(back.width() == img.width() && back.height() == img.height());
  if (ext == "png") {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const Pixel want = img.at(x, y);
        // A fully transparent pixel's colour is not kept by every writer.
        FUZZ_CHECK(back.pixel(x, y) == want ||
                   (pixelAlpha(want) == 0 && qAlpha(back.pixel(x, y)) == 0));
      }
  }
  if (ext == "jpg" || ext == "jpeg") FUZZ_CHECK(!back.hasAlphaChannel());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Raster capture = in.raster();
  const Type_Rectangle slot{in.coord(capture.width()), in.coord(capture.height()),
                            in.coord(capture.width()), in.coord(capture.height()),
                            static_cast<TGraphicsColor>(in.u32())};

  Raster cut = cutOut(capture, slot);
  // The slot's corners may come in either order and the larger coordinate is left out: XMin 7 and
  // XMax 3 on a capture 5 wide give l = 3 and r = 5, so two columns.
  const i64 l = std::max<i64>(std::min(slot.XMin, slot.XMax), 0);
  const i64 t = std::max<i64>(std::min(slot.YMin, slot.YMax), 0);
  const i64 r = std::min<i64>(std::max(slot.XMin, slot.XMax), capture.width());
  const i64 b = std::min<i64>(std::max(slot.YMin, slot.YMax), capture.height());
  if (l >= r || t >= b) {
    FUZZ_CHECK(cut.isEmpty());
  } else {
    FUZZ_CHECK(cut.width() == r - l && cut.height() == b - t);
    for (int y = 0; y < cut.height(); ++y)
      for (int x = 0; x < cut.width(); ++x)
        FUZZ_CHECK(cut.at(x, y) ==
                   (capture.at(static_cast<int>(l) + x, static_cast<int>(t) + y) | kOpaque));
  }

  if (in.flag()) {
    const Thresholds th = in.thresholds();
    // makeTransparent changes cut in place, so similarity has to be judged on the pixels as they
    // were.
    const Raster before = cut;
    const Pixel bg = toPixel(slot.Color);
    std::size_t cleared = 0;
    const std::size_t count = makeTransparent(cut, slot.Color, th);
    for (int y = 0; y < cut.height(); ++y)
      for (int x = 0; x < cut.width(); ++x) {
        const bool similarToBg = near(before.at(x, y), bg, th);
        cleared += similarToBg ? 1 : 0;
        // A similar pixel becomes 0 as a whole, losing its colour along with its alpha.
        FUZZ_CHECK(cut.at(x, y) == (similarToBg ? 0u : before.at(x, y)));
      }
    FUZZ_CHECK(count == cleared);
  }
  FUZZ_CHECK(hasTransparency(cut) == anyTransparent(cut));

  // The cut-out as the program saves it, or any picture with any alpha.
  const Raster& img = in.flag() ? capture : cut;
  // An empty cut is passed on too, which takes encode through its isEmpty case.
  encode(img, kNames[in.byte() % std::size(kNames)]);
  return 0;
}
