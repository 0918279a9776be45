#include "platform/x11/RootReader.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>

#include "platform/ScreenSource.h"
#include "platform/x11/X11Connection.h"

namespace tess::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// How the server lays out images of the root window: the pixmap format of the root's depth
// (bits per pixel, row padding), the root visual's channel masks and the server's byte
// order. A visual without channels of its own (a palette) gets no masks.
PixelLayout rootLayout(xcb_connection_t* c, const xcb_screen_t& screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  PixelLayout l;
  l.bitsPerPixel = 0;
  l.redMask = l.greenMask = l.blueMask = 0;
  l.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == screen.root_depth) {
      l.bitsPerPixel = it.data->bits_per_pixel;
      l.scanlinePad = it.data->scanline_pad;
    }
  }
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen.root_visual) continue;
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
          v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
        l.redMask = v.data->red_mask;
        l.greenMask = v.data->green_mask;
        l.blueMask = v.data->blue_mask;
      }
      return l;
    }
  }
  return l;
}

// The screen is read in bands of rows, two requests in flight: the server copies band k+1
// while we copy band k out, and the memory for them is a few megabytes instead of a whole
// frame (at 4K a fresh 33 MB buffer costs more in page faults than the read).
struct Bands {
  int height, rows, count;
  Bands(int h, int band) : height(h), rows(band > 0 ? std::min(band, h) : h) {
    count = rows > 0 ? (h + rows - 1) / rows : 0;
  }
  int top(int k) const { return k * rows; }
  int rowsOf(int k) const { return std::min(rows, height - k * rows); }
};

}  // namespace

// A SysV segment the server has attached, kept from read to read: detached from the
// server and from us when it goes.
class RootReader::Segment {
 public:
  Segment(xcb_connection_t* c, xcb_shm_seg_t seg, void* addr, std::size_t size)
      : conn_(c), seg_(seg), addr_(addr), size_(size) {}
  ~Segment() {
    xcb_shm_detach(conn_, seg_);
    xcb_flush(conn_);
    shmdt(addr_);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  xcb_shm_seg_t id() const { return seg_; }
  void* addr() const { return addr_; }
  std::size_t size() const { return size_; }

 private:
  xcb_connection_t* conn_;
  xcb_shm_seg_t seg_;
  void* addr_;
  std::size_t size_;
};

RootReader::RootReader(Connection& conn)
    : conn_(conn), pixels_(rootLayout(conn.get(), conn.screen())) {
  xcb_connection_t* c = conn_.get();
  shmRefused_ = envOn("TESSARON_X11_NO_SHM");
  if (!shmRefused_) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    Reply<xcb_shm_query_version_reply_t> v(
        ext && ext->present ? xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)
                            : nullptr);
    shmRefused_ = !v;
  }
}

RootReader::~RootReader() = default;

const void* RootReader::sharedSegment() const { return segment_ ? segment_->addr() : nullptr; }

void RootReader::read(int x, int y, int w, int h, Raster& out) {
  if (!pixels_.supported()) throw ScreenError("The screen's pixel format is not one we read.");
  const auto start = Clock::now();
  const bool shared = !shmRefused_ && readShared(x, y, w, h, out);
  if (!shared) readPlain(x, y, w, h, out);
  report_.sharedMemory = shared;
  report_.read = Clock::now() - start;
}

bool RootReader::readShared(int x, int y, int w, int h, Raster& out) {
  const Bands bands(h, bandRows_);
  const std::size_t rowBytes = pixels_.rowBytes(w);
  const std::size_t bandBytes = rowBytes * static_cast<std::size_t>(bands.rows);
  const int buffers = bands.count > 1 ? 2 : 1;
  if (!ensureSegment(bandBytes * buffers)) return false;

  xcb_connection_t* c = conn_.get();
  const xcb_shm_seg_t seg = segment_->id();
  const char* const addr = static_cast<const char*>(segment_->addr());
  xcb_shm_get_image_cookie_t cookies[2] = {};
  auto request = [&](int k) {
    cookies[k % 2] = xcb_shm_get_image(
        c, conn_.root(), static_cast<int16_t>(x), static_cast<int16_t>(y + bands.top(k)),
        static_cast<uint16_t>(w), static_cast<uint16_t>(bands.rowsOf(k)), ~0u,
        XCB_IMAGE_FORMAT_Z_PIXMAP, seg, static_cast<uint32_t>((k % 2) * bandBytes));
    xcb_flush(c);
  };
  for (int k = 0; k < std::min(buffers, bands.count); ++k) request(k);
  for (int k = 0; k < bands.count; ++k) {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(c, cookies[k % 2], &err));
    Reply<xcb_generic_error_t> error(err);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(bands.rowsOf(k));
    if (!r || r->depth != conn_.rootDepth() || r->size < bytes) {
      if (k + 1 < bands.count) xcb_discard_reply(c, cookies[(k + 1) % 2].sequence);
      // A rectangle off the screen fails the plain read the same way, which says so; any
      // other error is the server refusing the segment.
      const bool badRectangle = error && error->error_code == XCB_MATCH;
      if (!badRectangle) refuseSharedMemory();
      if (k > 0) out.reshape(0, 0);  // not half a picture, whatever the plain read does
      return false;
    }
    if (k == 0) out.reshape(w, h);
    pixels_.convert(addr + (k % 2) * bandBytes, w, bands.rowsOf(k), out, bands.top(k));
    if (k + 2 < bands.count) request(k + 2);
  }
  return true;
}

void RootReader::readPlain(int x, int y, int w, int h, Raster& out) {
  const Bands bands(h, bandRows_);
  const std::size_t rowBytes = pixels_.rowBytes(w);
  xcb_connection_t* c = conn_.get();
  xcb_get_image_cookie_t cookies[2] = {};
  auto request = [&](int k) {
    cookies[k % 2] =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, conn_.root(), static_cast<int16_t>(x),
                      static_cast<int16_t>(y + bands.top(k)), static_cast<uint16_t>(w),
                      static_cast<uint16_t>(bands.rowsOf(k)), ~0u);
    xcb_flush(c);
  };
  for (int k = 0; k < std::min(2, bands.count); ++k) request(k);
  for (int k = 0; k < bands.count; ++k) {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(c, cookies[k % 2], &err));
    Reply<xcb_generic_error_t> error(err);
    const int len = r ? xcb_get_image_data_length(r.get()) : 0;
    if (!r || len < 0 ||
        static_cast<std::size_t>(len) < rowBytes * static_cast<std::size_t>(bands.rowsOf(k))) {
      if (k + 1 < bands.count) xcb_discard_reply(c, cookies[(k + 1) % 2].sequence);
      // Half a new picture over the old one is neither: none is left. Failing on the first
      // band leaves the previous capture as it was.
      if (k > 0) out.reshape(0, 0);
      throw ScreenError(r ? "The X server returned a short screen image."
                          : "The X server refused to give the screen's pixels.");
    }
    if (k == 0) out.reshape(w, h);
    pixels_.convert(xcb_get_image_data(r.get()), w, bands.rowsOf(k), out, bands.top(k));
    if (k + 2 < bands.count) request(k + 2);
  }
}

// One segment for two bands of the screen's width, made anew only when that changes.
bool RootReader::ensureSegment(std::size_t bytes) {
  if (segment_ && segment_->size() == bytes) return true;
  segment_.reset();
  xcb_connection_t* c = conn_.get();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    refuseSharedMemory();
    return false;
  }
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    refuseSharedMemory();
    return false;
  }
#ifdef MADV_POPULATE_WRITE
  // Our page tables for the whole segment in one call instead of a fault per page on the
  // first copy (best effort: kernels before 5.14 refuse it).
  madvise(addr, bytes, MADV_POPULATE_WRITE);
#endif
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  Reply<xcb_generic_error_t> err(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
  // Marked for removal as soon as the server has it (or has refused it): the segment
  // disappears with the last detach, also when we crash.
  shmctl(id, IPC_RMID, nullptr);
  if (err) {  // a remote display, or a server that may not read our memory
    shmdt(addr);
    refuseSharedMemory();
    return false;
  }
  segment_ = std::make_unique<Segment>(c, seg, addr, bytes);

  // A server in another IPC namespace (a container) can attach a different segment that
  // happens to have our id, and then writes its pixels there. Two patterns in our memory
  // that a read of four pixels leaves both unchanged mean exactly that.
  auto* p = static_cast<std::uint32_t*>(addr);
  for (std::uint32_t pattern : {0xa5a5a5a5u, 0x5a5a5a5au}) {
    std::fill(p, p + 4, pattern);
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, conn_.root(), 0, 0, 4, 1, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        nullptr));
    if (!r) break;
    if (!std::all_of(p, p + 4, [pattern](std::uint32_t v) { return v == pattern; })) return true;
  }
  refuseSharedMemory();
  return false;
}

void RootReader::refuseSharedMemory() {
  shmRefused_ = true;
  segment_.reset();
}

}  // namespace tess::x11
