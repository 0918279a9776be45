/* Another program holding a key: a passive grab of KEYSYM (hex) with MASK on the root
 * window, as a desktop's shortcut daemon takes one. Prints "grabbed" once the server has it
 * (exit status 1 when it refuses), then holds it until killed.
 *
 *   x11_key_grab KEYSYM MASK
 */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: x11_key_grab KEYSYM MASK\n");
    return 2;
  }
  const unsigned long keysym = strtoul(argv[1], NULL, 16);
  const unsigned long mask = strtoul(argv[2], NULL, 0);
  int screen = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screen);
  if (xcb_connection_has_error(c)) return 1;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
  if (!map) return 1;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  int grabbed = 0;
  for (int k = 0; k < count; ++k) {
    if (syms[k * map->keysyms_per_keycode] != keysym) continue;
    xcb_generic_error_t* e =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, it.data->root, (uint16_t)mask,
                                                  (xcb_keycode_t)(setup->min_keycode + k),
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (e) {
      fprintf(stderr, "x11_key_grab: refused (error %d)\n", e->error_code);
      return 1;
    }
    grabbed = 1;
  }
  free(map);
  if (!grabbed) {
    fprintf(stderr, "x11_key_grab: no key gives keysym %lx\n", keysym);
    return 1;
  }
  printf("grabbed\n");
  fflush(stdout);
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) free(ev);
  return 0;
}
