#include "platform/windows/GdiRead.h"

#include <windows.h>

#include <cstring>

#include "platform/ScreenSource.h"

namespace tess {

namespace {

// GDI handles released in reverse order however the read leaves.
struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() {
    if (dc) ReleaseDC(nullptr, dc);
  }
};

struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc) DeleteDC(dc);
  }
};

struct DibSection {
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  ~DibSection() {
    if (bitmap) DeleteObject(bitmap);
  }
};

struct Selection {
  HDC dc;
  HGDIOBJ old;
  Selection(HDC d, HGDIOBJ obj) : dc(d), old(SelectObject(d, obj)) {}
  ~Selection() {
    if (old && old != HGDI_ERROR) SelectObject(dc, old);
  }
};

}  // namespace

void readDesktop(int x, int y, int w, int h, Raster& out) {
  ScreenDc screen;
  if (!screen.dc) throw ScreenError("The screen could not be opened for reading.");
  if (w <= 0 || h <= 0) throw ScreenError("There is no screen to capture.");

  MemoryDc memory(screen.dc);
  if (!memory.dc) throw ScreenError("Out of GDI resources while reading the screen.");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // negative: top-down rows, like the raster's
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  DibSection dib;
  dib.bitmap = CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &dib.bits, nullptr, 0);
  if (!dib.bitmap || !dib.bits) throw ScreenError("Out of memory while reading the screen.");
  {
    Selection selected(memory.dc, dib.bitmap);
    if (!selected.old || selected.old == HGDI_ERROR)
      throw ScreenError("Out of GDI resources while reading the screen.");
    if (!BitBlt(memory.dc, 0, 0, w, h, screen.dc, x, y, SRCCOPY))
      throw ScreenError("Windows refused to give the screen's pixels.");
  }
  GdiFlush();  // the blit may still be queued; the bits are read directly below

  // 32-bit rows need no padding: the DIB's stride is exactly w pixels. The bytes are
  // B, G, R, unused - 0x00RRGGBB as a little-endian word.
  const auto* src = static_cast<const Pixel*>(dib.bits);
  out.reshape(w, h);
  for (int y = 0; y < h; ++y) {
    const Pixel* s = src + static_cast<std::ptrdiff_t>(y) * w;
    Pixel* d = out.row(y);
    for (int x = 0; x < w; ++x) d[x] = s[x] | kOpaque;
  }
}

}  // namespace tess
