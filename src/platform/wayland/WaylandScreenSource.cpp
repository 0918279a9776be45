#include "platform/wayland/WaylandScreenSource.h"

#include <fcntl.h>
#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstring>

#include "core/OutputTransform.h"
#include "platform/wayland/LayerShell.h"
#include "platform/wayland/QueueDispatch.h"
#include "wlr-screencopy-client.h"

namespace tess {

namespace {

constexpr std::uint32_t kMaxScreencopyVersion = 3;
constexpr std::uint32_t kMaxOutputVersion = 4;  // 4 brings the output's name
// A frame that neither arrives nor fails within this is a compositor gone quiet.
constexpr int kTimeoutMs = 5000;

using Output = WaylandScreenSource::Output;

void onOutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, const char*, const char*,
                      std::int32_t transform) {
  static_cast<Output*>(data)->transform = transform;
}

void onOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}

void onOutputDone(void*, wl_output*) {}

void onOutputScale(void*, wl_output*, std::int32_t) {}

void onOutputName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name ? name : "";
}

void onOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {onOutputGeometry, onOutputMode, onOutputDone,
                                            onOutputScale,    onOutputName, onOutputDescription};

void releaseOutput(wl_output* o) {
  if (wl_output_get_version(o) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(o);
  else
    wl_output_destroy(o);
}

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* g = static_cast<WaylandScreenSource::Globals*>(data);
  if (!std::strcmp(interface, wl_shm_interface.name) && !g->shm) {
    g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (!std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) && !g->screencopy) {
    g->screencopyVersion = std::min(version, kMaxScreencopyVersion);
    g->screencopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_screencopy_manager_v1_interface, g->screencopyVersion));
  } else if (!std::strcmp(interface, wl_output_interface.name)) {
    auto o = std::make_unique<Output>();
    o->globalName = name;
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                         std::min(version, kMaxOutputVersion)));
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    g->outputs.push_back(std::move(o));
  }
}

void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto& outputs = static_cast<WaylandScreenSource::Globals*>(data)->outputs;
  for (auto it = outputs.begin(); it != outputs.end(); ++it)
    if ((*it)->globalName == name) {
      releaseOutput((*it)->output);
      outputs.erase(it);
      return;
    }
}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// What the compositor says about one frame.
struct Frame {
  bool shmOffered = false;  // an XRGB8888 or ARGB8888 buffer fits
  std::uint32_t format = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::uint32_t otherFormat = 0;  // a shm format we do not convert, for the message
  bool buffersDone = false;       // version 3: every offer is in
  bool yInvert = false;
  bool ready = false;
  bool failed = false;
};

void onBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) {
    f->otherFormat = format;
    return;
  }
  f->shmOffered = true;
  f->format = format;
  f->width = static_cast<int>(width);
  f->height = static_cast<int>(height);
  f->stride = static_cast<int>(stride);
}

void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Frame*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}

void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Frame*>(data)->ready = true;
}

void onFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }

void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}

void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}

void onBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Frame*>(data)->buffersDone = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {onBuffer, onFlags,  onReady,     onFailed,
                                                          onDamage, onDmabuf, onBufferDone};

// Dispatches our queue until done() holds; says why it could not.
template <class Done>
void dispatchUntil(wl_display* d, wl_event_queue* q, Done done) {
  switch (dispatchQueueUntil(d, q, done, kTimeoutMs)) {
    case Dispatched::Done:
      return;
    case Dispatched::Quiet:
      throw ScreenError("The Wayland compositor did not deliver the screen in time.");
    case Dispatched::Broken:
      throw ScreenError("The connection to the Wayland compositor was lost.");
  }
}

}  // namespace

std::unique_ptr<WaylandScreenSource> WaylandScreenSource::create() {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  auto* display = native
                      ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                      : nullptr;
  if (!display) return nullptr;
  std::unique_ptr<WaylandScreenSource> s(new WaylandScreenSource);
  s->display_ = display;
  s->queue_ = wl_display_create_queue(display);
  // The registry made through a wrapper lands on our queue, and so does all it binds.
  s->displayWrapper_ = wl_proxy_create_wrapper(display);
  wl_proxy_set_queue(static_cast<wl_proxy*>(s->displayWrapper_), s->queue_);
  s->registry_ = wl_display_get_registry(static_cast<wl_display*>(s->displayWrapper_));
  wl_registry_add_listener(s->registry_, &kRegistryListener, &s->globals_);
  wl_display_roundtrip_queue(display, s->queue_);
  // The outputs bound in that round trip say their names and transforms in the next.
  wl_display_roundtrip_queue(display, s->queue_);
  return s;
}

WaylandScreenSource::~WaylandScreenSource() {
  releaseBuffer();
  for (const auto& o : globals_.outputs) releaseOutput(o->output);
  if (globals_.screencopy) zwlr_screencopy_manager_v1_destroy(globals_.screencopy);
  if (globals_.shm) wl_shm_destroy(globals_.shm);
  if (registry_) wl_registry_destroy(registry_);
  if (displayWrapper_) wl_proxy_wrapper_destroy(displayWrapper_);
  if (queue_) {
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
  }
}

void WaylandScreenSource::checkReadable() const {
  if (!globals_.screencopy)
    throw ScreenError(
        "The screen cannot be read on this Wayland desktop: the compositor does not offer "
        "wlr-screencopy (sway and other wlroots compositors do; GNOME and KDE do not).\n\n"
        "Start Tessaron with QT_QPA_PLATFORM=xcb to run it under XWayland.");
  if (!globals_.shm) throw ScreenError("The Wayland compositor offers no shared memory (wl_shm).");
  if (!outputOf(QGuiApplication::primaryScreen()))
    throw ScreenError("There is no screen to capture.");
}

int WaylandScreenSource::transformOf(const QScreen* monitor) const {
  const auto& outputs = globals_.outputs;
  if (outputs.size() == 1) return outputs.front()->transform;
  // Qt names a screen as xdg-output (or wl_output 4) names its output.
  const std::string name = monitor ? monitor->name().toStdString() : std::string();
  for (const auto& o : outputs)
    if (!name.empty() && o->name == name) return o->transform;
  return 0;
}

void WaylandScreenSource::releaseBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pool_) wl_shm_pool_destroy(pool_);
  if (map_) munmap(map_, mapSize_);
  if (fd_ >= 0) close(fd_);
  buffer_ = nullptr;
  pool_ = nullptr;
  map_ = nullptr;
  mapSize_ = 0;
  fd_ = -1;
}

void WaylandScreenSource::ensureBuffer(std::uint32_t format, int width, int height, int stride) {
  if (buffer_ && format == bufFormat_ && width == bufWidth_ && height == bufHeight_ &&
      stride == bufStride_)
    return;
  releaseBuffer();
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  fd_ = memfd_create("tessaron-screencopy", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    releaseBuffer();
    throw ScreenError("No memory for the screen's picture (memfd).");
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    releaseBuffer();
    throw ScreenError("No memory for the screen's picture (mmap).");
  }
  map_ = map;
  mapSize_ = size;
  pool_ = wl_shm_create_pool(globals_.shm, fd_, static_cast<std::int32_t>(size));
  buffer_ = wl_shm_pool_create_buffer(pool_, 0, width, height, stride, format);
  bufFormat_ = format;
  bufWidth_ = width;
  bufHeight_ = height;
  bufStride_ = stride;
}

void WaylandScreenSource::grab(QScreen* monitor, Raster& out) {
  checkReadable();
  wl_output* output = outputOf(monitor);
  if (!output) throw ScreenError("There is no screen to capture.");
  Frame f;
  auto* frame = zwlr_screencopy_manager_v1_capture_output(globals_.screencopy, 0, output);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &f);
  struct Destroy {
    zwlr_screencopy_frame_v1* f;
    ~Destroy() { zwlr_screencopy_frame_v1_destroy(f); }
  } destroy{frame};
  // Before version 3 the shm offer is the only one, and copy may follow it at once.
  const bool v3 = globals_.screencopyVersion >= 3;
  dispatchUntil(display_, queue_, [&] { return f.failed || (v3 ? f.buffersDone : f.shmOffered); });
  if (f.failed) throw ScreenError("The Wayland compositor refused to copy the screen.");
  if (!f.shmOffered)
    throw ScreenError("The Wayland compositor offers the screen only in a pixel format " +
                      std::to_string(f.otherFormat) + " Tessaron does not read.");
  if (f.width <= 0 || f.height <= 0 || f.stride < f.width * 4 || f.stride % 4)
    throw ScreenError("The Wayland compositor offered a buffer of no size.");
  ensureBuffer(f.format, f.width, f.height, f.stride);
  zwlr_screencopy_frame_v1_copy(frame, buffer_);
  dispatchUntil(display_, queue_, [&] { return f.ready || f.failed; });
  if (f.failed) throw ScreenError("The Wayland compositor failed to copy the screen.");

  // XRGB8888 and ARGB8888 are little-endian 32-bit words 0xXXRRGGBB, our pixel with its
  // top byte unknown. The output's events came before the frame's on this queue: its
  // transform is the one the frame was drawn with.
  copyUpright(map_, f.width, f.height, f.stride, f.yInvert,
              outputTransformFrom(transformOf(monitor)), out);
}

}  // namespace tess
