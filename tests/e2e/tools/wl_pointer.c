/* The Wayland end-to-end tests' pointer: one virtual pointer (wlr virtual pointer) that
 * stays connected for the whole run and takes its commands from standard input, one a line:
 *
 *   move X Y W H   absolute motion to (X, Y) of a W x H layout (W, H: its logical size,
 *                  or a multiple of it for finer steps)
 *   down B / up B  button 1 (left), 2 (middle) or 3 (right)
 *   wheel N        N wheel clicks, down when positive
 *   sync           answers "ok" once the compositor has handled everything before it
 *
 * A pointer made per command would come and go as a device, and sway drops the events of a
 * device that just arrived; moves made while a button is held must come from the device
 * that holds it. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-client.h"

static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static uint32_t button_code(int b) {
  switch (b) {
    case 2:
      return 0x112; /* BTN_MIDDLE */
    case 3:
      return 0x111; /* BTN_RIGHT */
    default:
      return 0x110; /* BTN_LEFT */
  }
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wl_pointer: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "wl_pointer: the compositor has no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);

  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x, y, w, h;
    int n;
    if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, w, h);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "down %d", &n) == 1 || sscanf(line, "up %d", &n) == 1) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), button_code(n), line[0] == 'd');
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "wheel %d", &n) == 1) {
      zwlr_virtual_pointer_v1_axis_source(pointer, 0); /* a wheel */
      zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), 0, wl_fixed_from_int(15 * n), n);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (!strncmp(line, "sync", 4)) {
      wl_display_roundtrip(display);
      printf("ok\n");
      fflush(stdout);
      continue;
    } else {
      fprintf(stderr, "wl_pointer: unknown command: %s", line);
      continue;
    }
    if (wl_display_flush(display) < 0) {
      fprintf(stderr, "wl_pointer: the connection broke\n");
      return 1;
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
