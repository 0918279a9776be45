"""The program as the desktop sees it: its windows carry the icon, the About window shows
it beside the name, and the window class is the one the launcher names."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xenv  # noqa: E402

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
BACKGROUND = (40, 90, 60)
# Solid fills of the icon: its tile, the ruler, the crosshair.
ICON_COLOURS = {(0x22, 0x30, 0x3C), (0xF4, 0xB9, 0x42), (0xFF, 0x59, 0x59)}


def launcher():
    names = [n for n in os.listdir(RESOURCES) if n.endswith(".desktop")]
    assert len(names) == 1, names
    with open(os.path.join(RESOURCES, names[0])) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


class Desktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = xenv.Desktop()
        try:
            cls.desk.start()
            cls.desk.set_background(xenv.picture(BACKGROUND))
            cls.wid = cls.desk.start_app()
        except BaseException:
            cls.desk.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def test_window_icon_and_class(self):
        d = self.desk
        out = d.x("xprop", "-id", str(self.wid), "-notype", "-f", "_NET_WM_ICON", "32c",
                  "=$0+\n", "_NET_WM_ICON", "WM_CLASS").decode()
        icon = re.search(r"_NET_WM_ICON=(.*)", out)
        self.assertIsNotNone(icon, out[:300])
        words = [int(v) for v in icon.group(1).split(",")]
        # Width, height, then ARGB pixels: the first image has to be a real one, drawn with
        # the icon's colours.
        w, h = words[0], words[1]
        self.assertTrue(16 <= w <= 512 and w == h, (w, h))
        pixels = {((p >> 16) & 255, (p >> 8) & 255, p & 255) for p in words[2:2 + w * h]}
        self.assertTrue(ICON_COLOURS & pixels, "no icon colour among %d" % len(pixels))
        wm_class = re.search(r'WM_CLASS = "([^"]*)", "([^"]*)"', out)
        self.assertIsNotNone(wm_class, out)
        self.assertEqual(wm_class.group(2), launcher()["StartupWMClass"])

    def test_about_shows_the_icon_beside_the_name(self):
        d = self.desk
        d.click_button("about")
        wid = d.window("About", timeout=10)
        self.assertIsNotNone(wid, "no About window")
        g = xenv.poll(lambda: d.geometry(wid), lambda g: g and g[2:4] == (300, 140))
        self.assertEqual(g[2:4], (300, 140))
        left, top = g[:2]

        def colours(shot, x0, x1):
            return set(shot.crop((left + x0, top, left + x1, top + 140)).getdata())

        shot = d.wait_screen(lambda s: ICON_COLOURS <= colours(s, 0, 110))
        self.assertEqual(ICON_COLOURS - colours(shot, 0, 110), set(),
                         "the icon is not drawn at the left of About")
        # The name and version on the right, clear of the icon.
        right = colours(shot, 110, 300)
        self.assertEqual(ICON_COLOURS & right, set())
        self.assertGreater(len(right), 2, "no text right of the icon")
        d.x("xdotool", "windowclose", str(wid), check=False)


if __name__ == "__main__":
    unittest.main()
