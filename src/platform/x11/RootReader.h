#pragma once
// Reads rectangles of the root window straight from the X server, in bands of rows with
// two requests in flight: through a small shared-memory segment where the server offers
// one (MIT-SHM), with plain GetImage requests otherwise (a remote display, or a server that
// refuses the segment; the refusal is remembered). The pixels are converted from the root
// visual's layout (depth 24, 30 or 16; see core/PixelLayout.h).
//
// TESSARON_X11_NO_SHM=1 (read once, when the reader is made) forces the plain path; it is a
// diagnostic switch for comparing the two paths.
//
// Nothing is waited for here: the benchmarks time the read alone, through this class.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/PixelLayout.h"
#include "core/Raster.h"

namespace tess::x11 {

class Connection;

class RootReader {
 public:
  explicit RootReader(Connection& conn);
  ~RootReader();
  RootReader(const RootReader&) = delete;
  RootReader& operator=(const RootReader&) = delete;

  // False for a root visual we do not convert (24 bits per pixel packed, a palette).
  bool supported() const { return pixels_.supported(); }
  // Reads the rectangle into `out`, resized to it. Throws ScreenError when the server gives
  // no pixels; a read that fails after its first band leaves `out` empty, not half new.
  void read(int x, int y, int w, int h, Raster& out);

  // How the last read went.
  struct Report {
    bool sharedMemory = false;         // the pixels came through the shared segment
    std::chrono::nanoseconds read{0};  // the requests and the copy into the raster
  };
  const Report& lastReport() const { return report_; }
  // False once the server has refused shared memory (or it was switched off).
  bool sharedMemoryAvailable() const { return !shmRefused_; }
  // Address of the shared segment, to check that it is kept between reads.
  const void* sharedSegment() const;
  // Rows per request; 0 reads the whole rectangle with one request (benchmarks compare).
  void setBandRows(int rows) { bandRows_ = rows; }

 private:
  class Segment;
  bool readShared(int x, int y, int w, int h, Raster& out);
  void readPlain(int x, int y, int w, int h, Raster& out);
  bool ensureSegment(std::size_t bytes);
  void refuseSharedMemory();

  Connection& conn_;
  PixelConverter pixels_;  // from the root's pixel format to ours
  bool shmRefused_ = false;
  std::unique_ptr<Segment> segment_;
  int bandRows_ = 128;
  Report report_;
};

}  // namespace tess::x11
