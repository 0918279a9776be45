#include "platform/wayland/OutputScale.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tess {

namespace {

struct Output {
  std::uint32_t global = 0;
  wl_output* proxy = nullptr;
  std::string name;
  int x = 0, y = 0;
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int modeWidth = 0, modeHeight = 0;
};

void onGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t transform) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
  o->transform = transform;
}

void onMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
            std::int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* o = static_cast<Output*>(data);
  o->modeWidth = w;
  o->modeHeight = h;
}

void onDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}
void onName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name ? name : "";
}
void onDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {onGeometry, onMode, onDone,
                                            onScale,    onName, onDescription};

// Every output's wl_output, bound on a queue of our own over Qt's connection: Qt's reader
// sorts their events into it, and they are taken at each question, without a round trip.
//
// Made at the first question and let go of with the application, from its destructor, while
// Qt's connection and its reader thread are still there: a static destroyed after the
// application would hold proxies whose queue and listeners outlive the connection.
class Outputs {
 public:
  static Outputs* get() {
    std::unique_ptr<Outputs>& the = slot();
    if (!the) {
      the = make();
      if (the) qAddPostRoutine([] { slot().reset(); });
    }
    return the.get();
  }

  ~Outputs() {
    for (const auto& o : outputs_) release(o->proxy);
    if (registry_) wl_registry_destroy(registry_);
    if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
    if (queue_) {
      wl_display_flush(display_);
      wl_event_queue_destroy(queue_);
    }
  }

  const Output* match(const QScreen* screen) {
    wl_display_dispatch_queue_pending(display_, queue_);
    const QString name = screen->name();
    for (const auto& o : outputs_)
      if (!o->name.empty() && name == QString::fromStdString(o->name)) return o.get();
    // Without wl_output's names: the logical top-left corner, which both share.
    const QPoint at = screen->geometry().topLeft();
    const Output* found = nullptr;
    for (const auto& o : outputs_)
      if (o->x == at.x() && o->y == at.y()) {
        if (found) return nullptr;
        found = o.get();
      }
    return found;
  }

 private:
  static std::unique_ptr<Outputs>& slot() {
    static std::unique_ptr<Outputs> the;
    return the;
  }

  static void release(wl_output* o) {
    if (wl_output_get_version(o) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(o);
    else
      wl_output_destroy(o);
  }

  static std::unique_ptr<Outputs> make() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (!display) return nullptr;
    std::unique_ptr<Outputs> o(new Outputs);
    o->display_ = display;
    o->queue_ = wl_display_create_queue(display);
    o->wrapper_ = wl_proxy_create_wrapper(display);
    wl_proxy_set_queue(static_cast<wl_proxy*>(o->wrapper_), o->queue_);
    o->registry_ = wl_display_get_registry(static_cast<wl_display*>(o->wrapper_));
    wl_registry_add_listener(o->registry_, &kRegistryListener, o.get());
    // The globals, then their first events.
    wl_display_roundtrip_queue(display, o->queue_);
    wl_display_roundtrip_queue(display, o->queue_);
    return o;
  }

  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
    if (std::strcmp(interface, wl_output_interface.name) != 0) return;
    auto* self = static_cast<Outputs*>(data);
    auto o = std::make_unique<Output>();
    o->global = name;
    o->proxy = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(o->proxy, &kOutputListener, o.get());
    self->outputs_.push_back(std::move(o));
  }

  static void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& list = static_cast<Outputs*>(data)->outputs_;
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->global == name) {
        release((*it)->proxy);
        list.erase(it);
        return;
      }
  }

  static constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  void* wrapper_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace

std::optional<double> waylandOutputScale(const QScreen* screen) {
  if (!screen) return std::nullopt;
  Outputs* outputs = Outputs::get();
  if (!outputs) return std::nullopt;
  const Output* o = outputs->match(screen);
  if (!o || o->modeWidth <= 0 || o->modeHeight <= 0) return std::nullopt;
  // A quarter turn shows the mode's sides swapped (odd transforms: 90, 270 and flipped).
  const bool turned = o->transform % 2 == 1;
  const int w = turned ? o->modeHeight : o->modeWidth;
  const int h = turned ? o->modeWidth : o->modeHeight;
  const QSize logical = screen->geometry().size();
  if (logical.isEmpty()) return std::nullopt;
  const double across = static_cast<double>(w) / logical.width();
  const double down = static_cast<double>(h) / logical.height();
  if (std::abs(across - down) > 0.01) return std::nullopt;
  return across;
}

}  // namespace tess
