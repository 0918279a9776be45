/* kde_picture: a maximised window that shows a known picture one buffer pixel per device
 * pixel, at any output scale (1.25 and 1.5 too).
 *
 *   kde_picture SCALE FILE.ppm
 *
 * The window is maximised: under the strip's band, so the test finds the picture's place from
 * the logical size printed.
 * A Qt 6.4 window cannot do that at a fractional scale (Qt rounds 1.5 up to 2 and KWin
 * shrinks the buffer). Here the buffer is the window's logical size times SCALE, attached at
 * buffer scale 1 and given the logical size with wp_viewporter, which KWin draws 1:1. The
 * picture's (0,0) is the window's top-left device pixel; past its edges the window is white.
 * Prints "shown WxH" once a frame of the picture has been committed. */
#define _GNU_SOURCE
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm;
static struct wp_viewporter* viewporter;
static struct wl_surface* surface;
static struct wp_viewport* viewport;
static int logical_w, logical_h, pic_w, pic_h;
static unsigned char* rgb;
static double scale;

static void die(const char* msg) {
  fprintf(stderr, "kde_picture: %s\n", msg);
  exit(2);
}

static int token(FILE* f) {
  int c, v = 0;
  while ((c = fgetc(f)) != EOF && (c < '0' || c > '9'))
    if (c == '#')
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
  if (c == EOF) return -1;
  for (; c >= '0' && c <= '9'; c = fgetc(f)) v = v * 10 + (c - '0');
  return v;
}

static void load(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f || fgetc(f) != 'P' || fgetc(f) != '6') die("not a binary PPM");
  pic_w = token(f);
  pic_h = token(f);
  if (pic_w <= 0 || pic_h <= 0 || token(f) != 255) die("unsupported PPM");
  rgb = malloc((size_t)pic_w * pic_h * 3);
  if (!rgb || fread(rgb, 3, (size_t)pic_w * pic_h, f) != (size_t)pic_w * pic_h) die("short PPM");
  fclose(f);
}

static void release(void* data, struct wl_buffer* b) {
  (void)data;
  wl_buffer_destroy(b);
}
static const struct wl_buffer_listener buffer_listener = {release};

static void draw(void) {
  int dw = (int)lround(logical_w * scale), dh = (int)lround(logical_h * scale);
  size_t stride = (size_t)dw * 4, size = stride * dh;
  int fd = memfd_create("kde_picture", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) < 0) die("no shared memory");
  uint32_t* px = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (px == MAP_FAILED) die("mmap failed");
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      uint32_t v = 0xffffffffu;
      if (x < pic_w && y < pic_h) {
        const unsigned char* c = rgb + ((size_t)y * pic_w + x) * 3;
        v = 0xff000000u | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
      }
      px[(size_t)y * dw + x] = v;
    }
  munmap(px, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  struct wl_buffer* b =
      wl_shm_pool_create_buffer(pool, 0, dw, dh, (int32_t)stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b, &buffer_listener, NULL);
  wp_viewport_set_destination(viewport, logical_w, logical_h);
  wl_surface_attach(surface, b, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, dw, dh);
  wl_surface_commit(surface);
  printf("shown %dx%d logical %dx%d\n", dw, dh, logical_w, logical_h);
  fflush(stdout);
}

static void ping(void* d, struct xdg_wm_base* b, uint32_t serial) {
  (void)d;
  xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_listener = {ping};

static void surface_configure(void* d, struct xdg_surface* xs, uint32_t serial) {
  (void)d;
  xdg_surface_ack_configure(xs, serial);
  if (logical_w > 0 && logical_h > 0) draw();
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void top_configure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h,
                          struct wl_array* states) {
  (void)d;
  (void)t;
  (void)states;
  if (w > 0 && h > 0) {
    logical_w = w;
    logical_h = h;
  }
}
static void top_close(void* d, struct xdg_toplevel* t) {
  (void)d;
  (void)t;
  exit(0);
}
static const struct xdg_toplevel_listener top_listener = {top_configure, top_close};

static void on_global(void* d, struct wl_registry* reg, uint32_t name, const char* iface,
                      uint32_t version) {
  (void)d;
  (void)version;
  if (!strcmp(iface, wl_compositor_interface.name))
    compositor = wl_registry_bind(reg, name, &wl_compositor_interface, 4);
  else if (!strcmp(iface, wl_shm_interface.name))
    shm = wl_registry_bind(reg, name, &wl_shm_interface, 1);
  else if (!strcmp(iface, xdg_wm_base_interface.name))
    wm = wl_registry_bind(reg, name, &xdg_wm_base_interface, 1);
  else if (!strcmp(iface, wp_viewporter_interface.name))
    viewporter = wl_registry_bind(reg, name, &wp_viewporter_interface, 1);
}
static void on_global_remove(void* d, struct wl_registry* r, uint32_t n) {
  (void)d;
  (void)r;
  (void)n;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(int argc, char** argv) {
  if (argc != 3) die("usage: kde_picture SCALE FILE.ppm");
  scale = atof(argv[1]);
  if (scale <= 0) die("bad scale");
  load(argv[2]);
  struct wl_display* dpy = wl_display_connect(NULL);
  if (!dpy) die("no Wayland display");
  struct wl_registry* reg = wl_display_get_registry(dpy);
  wl_registry_add_listener(reg, &registry_listener, NULL);
  wl_display_roundtrip(dpy);
  if (!compositor || !shm || !wm || !viewporter) die("the compositor lacks a global we need");
  xdg_wm_base_add_listener(wm, &wm_listener, NULL);
  surface = wl_compositor_create_surface(compositor);
  viewport = wp_viewporter_get_viewport(viewporter, surface);
  struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm, surface);
  xdg_surface_add_listener(xs, &surface_listener, NULL);
  struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
  xdg_toplevel_add_listener(top, &top_listener, NULL);
  xdg_toplevel_set_title(top, "kde-picture");
  xdg_toplevel_set_app_id(top, "kde-picture");
  /* Maximised: a full-screen window, active, would cover the docked strip. */
  xdg_toplevel_set_maximized(top);
  wl_surface_commit(surface);
  while (wl_display_dispatch(dpy) >= 0) {
  }
  return 0;
}
