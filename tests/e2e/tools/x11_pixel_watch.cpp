// Watches one pixel of the screen and writes a timing mark each time it turns to a colour
// or away from it, as fast as the server answers: when the user sees a window, measured
// from outside the program.
//
//   x11_pixel_watch FILE X Y RRGGBB
//
// Appends "tessaron-timing <CLOCK_MONOTONIC ns> seen|unseen <x>,<y>" lines to FILE
// (the program's own timing file: the clocks are the same). Runs until killed. Reads with
// a 1x1 GetImage every 200 microseconds, so it adds a little work to the server.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

long long now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: x11_pixel_watch FILE X Y RRGGBB\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "a");
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const unsigned want = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 16));
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (!out || xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x11_pixel_watch: no file or no display\n");
    return 1;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  int last = -1;
  for (;;) {
    std::unique_ptr<xcb_get_image_reply_t, Free> r(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr));
    if (!r) {
      if (xcb_connection_has_error(c)) return 0;  // the server is gone: the run is over
      continue;
    }
    const long long t = now();
    // Depth 24 in 32 bits, as the benchmark's server has it.
    const auto* p = xcb_get_image_data(r.get());
    const unsigned pixel = (static_cast<unsigned>(p[2]) << 16) | (p[1] << 8) | p[0];
    const int on = (pixel & 0xFFFFFF) == want ? 1 : 0;
    if (on != last) {
      std::fprintf(out, "tessaron-timing %lld %s %d,%d\n", t, on ? "seen" : "unseen", x, y);
      std::fflush(out);
      last = on;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
