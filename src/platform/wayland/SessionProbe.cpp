#include "platform/wayland/SessionProbe.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace tess {

namespace {

void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener = {global, globalRemove};

}  // namespace

std::optional<bool> waylandHasLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::nullopt;
  bool found = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &found);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  return found;
}

}  // namespace tess
