/* kde_input: the pointer and the keyboard on KWin, through org_kde_kwin_fake_input (the only
 * way into KWin's input from outside; KWin offers it to a program whose .desktop file lists
 * it in X-KDE-Wayland-Interfaces).
 *
 *   kde_input COMMAND...     move X Y | down [B] | up [B] | key COMBO | keydown KEY |
 *                            keyup KEY | type TEXT | sleep MS
 *
 * Positions are KWin's logical ones. KWin 5.27 puts a fake pointer on whole logical pixels
 * (1001.5 arrives as 1002), so the caller picks logical positions. Keys are Linux key codes
 * by name (alt+c, Escape, ctrl+a, ctrl+alt+shift+F9); text is typed on the US layout. A round trip
 * follows each command, so KWin has handled it when the next one goes. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct wl_display* dpy;
static struct org_kde_kwin_fake_input* fake;

static void on_global(void* data, struct wl_registry* reg, uint32_t name, const char* iface,
                      uint32_t version) {
  (void)data;
  if (!strcmp(iface, org_kde_kwin_fake_input_interface.name))
    fake =
        wl_registry_bind(reg, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
}
static void on_global_remove(void* data, struct wl_registry* reg, uint32_t name) {
  (void)data;
  (void)reg;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void die(const char* what, const char* arg) {
  fprintf(stderr, "kde_input: %s %s\n", what, arg ? arg : "");
  exit(2);
}
static void sync_(void) {
  if (wl_display_roundtrip(dpy) < 0) die("lost KWin", NULL);
}

static const struct {
  const char* name;
  int code;
} named[] = {{"escape", KEY_ESC},
             {"return", KEY_ENTER},
             {"tab", KEY_TAB},
             {"space", KEY_SPACE},
             {"backspace", KEY_BACKSPACE},
             {"alt", KEY_LEFTALT},
             {"ctrl", KEY_LEFTCTRL},
             {"shift", KEY_LEFTSHIFT},
             {"super", KEY_LEFTMETA},
             {"f1", KEY_F1},
             {"f2", KEY_F2},
             {"f3", KEY_F3},
             {"f4", KEY_F4},
             {"f5", KEY_F5},
             {"f6", KEY_F6},
             {"f7", KEY_F7},
             {"f8", KEY_F8},
             {"f9", KEY_F9},
             {"f10", KEY_F10},
             {"f11", KEY_F11},
             {"f12", KEY_F12},
             {NULL, 0}};

/* The US layout's rows have consecutive key codes. */
static int ascii_key(int c, int* shift) {
  static const char* plain[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const int first[] = {KEY_1, KEY_Q, KEY_A, KEY_BACKSLASH};
  *shift = 0;
  if (c == ' ') return KEY_SPACE;
  if (!c) return -1;
  for (int r = 0; r < 4; ++r) {
    const char* p = strchr(plain[r], c);
    if (p) return first[r] + (int)(p - plain[r]);
    p = strchr(shifted[r], c);
    if (p) {
      *shift = 1;
      return first[r] + (int)(p - shifted[r]);
    }
  }
  return -1;
}

static int key_code(const char* name) {
  for (int i = 0; named[i].name; ++i)
    if (!strcasecmp(named[i].name, name)) return named[i].code;
  int shift, c = strlen(name) == 1 ? ascii_key(name[0], &shift) : -1;
  if (c < 0) die("unknown key", name);
  return c;
}

static void key(int code, int pressed) {
  org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)code, pressed);
  sync_();
}

static int button_code(const char* s) {
  return !strcmp(s, "3") ? BTN_RIGHT : !strcmp(s, "2") ? BTN_MIDDLE : BTN_LEFT;
}

int main(int argc, char** argv) {
  dpy = wl_display_connect(NULL);
  if (!dpy) die("no Wayland display", NULL);
  struct wl_registry* reg = wl_display_get_registry(dpy);
  wl_registry_add_listener(reg, &registry_listener, NULL);
  sync_();
  if (!fake) die("KWin offers no org_kde_kwin_fake_input to this program", "(no grant?)");
  org_kde_kwin_fake_input_authenticate(fake, "kde_input", "end-to-end tests");
  sync_();
  for (int i = 1; i < argc; ++i) {
    const char* c = argv[i];
    int more = argc - i - 1;
    if (!strcmp(c, "move") && more >= 2) {
      org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(atof(argv[i + 1])),
                                                      wl_fixed_from_double(atof(argv[i + 2])));
      sync_();
      i += 2;
    } else if (!strcmp(c, "down") || !strcmp(c, "up")) {
      const char* b = "1";
      if (more >= 1 && strlen(argv[i + 1]) == 1 && argv[i + 1][0] >= '1' && argv[i + 1][0] <= '3')
        b = argv[++i];
      org_kde_kwin_fake_input_button(fake, button_code(b), c[0] == 'd');
      sync_();
    } else if (!strcmp(c, "key") && more >= 1) {
      char buf[128];
      int codes[8], n = 0;
      snprintf(buf, sizeof buf, "%s", argv[++i]);
      for (char *save, *t = strtok_r(buf, "+", &save); t && n < 8; t = strtok_r(NULL, "+", &save))
        codes[n++] = key_code(t);
      for (int k = 0; k < n; ++k) {
        key(codes[k], 1);
        usleep(15000);
      }
      for (int k = n - 1; k >= 0; --k) {
        key(codes[k], 0);
        usleep(15000);
      }
    } else if ((!strcmp(c, "keydown") || !strcmp(c, "keyup")) && more >= 1) {
      key(key_code(argv[++i]), c[3] == 'd');
    } else if (!strcmp(c, "type") && more >= 1) {
      for (const char* p = argv[++i]; *p; ++p) {
        int shift, code = ascii_key((unsigned char)*p, &shift);
        if (code < 0) die("cannot type", argv[i]);
        if (shift) key(KEY_LEFTSHIFT, 1);
        key(code, 1);
        key(code, 0);
        if (shift) key(KEY_LEFTSHIFT, 0);
        usleep(8000);
      }
    } else if (!strcmp(c, "sleep") && more >= 1) {
      usleep(atoi(argv[++i]) * 1000);
    } else {
      die("bad command", c);
    }
  }
  wl_display_disconnect(dpy);
  return 0;
}
