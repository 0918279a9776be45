"""A headless GNOME Shell 43 (Wayland, with XWayland and the screenshot portal) for the
end-to-end tests, started by the project's own kit in gnome/ (start, session, stop): a
stand-in system bus, /run/systemd hidden in a private mount namespace (hence root), the
kit's shell extension for a virtual pointer and keyboard, the window list and the
clipboard, the overview closed and the notifications gone, GNOME's portal backends only.

Desktop.start() raises harness.HarnessError (the test fails, it does not skip) when GNOME
Shell cannot start here, saying why. Keys by xdotool's names, as on the other desktops;
positions in the screen's device pixels, at any scale: GNOME 43 lays its monitors out in
device pixels (mutter's physical layout), and so do its pointer, window frames and
screenshots."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

import harness

KIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome")
sys.path.insert(0, KIT)
import gt  # noqa: E402

# xdotool's key names as Clutter's keyvals name them.
KEYVALS = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L",
           "super": "Super_L"}


def keyvals(combo):
    return [KEYVALS.get(k.lower(), k) for k in combo.split("+")]


class Desktop(harness.Desktop):
    SCREEN_POLL = 0.3  # a GNOME screenshot takes about a second in software rendering

    def __init__(self, width=1920, height=1080, scale=1, mutter_features=()):
        """A monitor of width x height device pixels at `scale`; mutter_features: mutter's
        experimental features ("scale-monitor-framebuffer": GNOME's fractional scaling)."""
        super().__init__()
        self.size = (width, height)
        self.scale = scale
        self.mutter_features = mutter_features
        self.lab = None
        self.environ = None
        self.procs = []

    def start(self):
        if os.getuid() != 0:
            raise harness.HarnessError("GNOME Shell cannot start here: the kit needs root "
                                       "(a private mount namespace hides /run/systemd)")
        missing = subprocess.run([os.path.join(KIT, "start"), "--missing"], stdout=subprocess.PIPE,
                                 text=True).stdout.strip()
        if missing:
            raise harness.HarnessError("GNOME Shell cannot start here: missing Debian packages "
                                       + missing)
        # Socket paths are short: a folder right under /tmp.
        self.lab = tempfile.mkdtemp(prefix="tgn-", dir="/tmp")
        env = dict(os.environ, GNOME_LAB_SIZE="%dx%d" % self.size,
                   GNOME_LAB_SCALE=str(self.scale),
                   GNOME_LAB_MUTTER_FEATURES=" ".join(self.mutter_features))
        r = subprocess.run([os.path.join(KIT, "start"), self.lab], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=120)
        if r.returncode != 0:
            raise harness.HarnessError("GNOME Shell cannot start here: " + r.stderr.strip())
        self.environ = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "USER": "root"}
        for word in r.stdout.split()[1:]:
            k, v = word.split("=", 1)
            self.environ[k] = v.strip("'")
        os.environ["GNOME_LAB"] = self.lab
        gt._bus = None

    def env(self, extra=None):
        e = dict(self.environ)
        # The program's own switches (TESSARON_TIMING, TESSARON_X11_NO_CONCEAL) pass through.
        e.update({k: v for k, v in os.environ.items() if k.startswith("TESSARON_")})
        e.update(extra or {})
        return e

    def spawn(self, argv, env=None, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=self.env(env), **kw)
        self.procs.append(p)
        return p

    def run(self, argv, env=None, timeout=60, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.run(argv, env=self.env(env), timeout=timeout, **kw)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs = []
        if self.lab:
            subprocess.run([os.path.join(KIT, "stop"), self.lab], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            shutil.rmtree(self.lab, ignore_errors=True)
            self.lab = None
        self.forget()

    # -- the permission store (the portal's screenshot permission for unsandboxed programs)
    def permission(self, value):
        """"yes", "no" or None (no entry: GNOME asks)."""
        base = ["gdbus", "call", "--session", "--dest",
                "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                "/org/freedesktop/impl/portal/PermissionStore", "--method"]
        if value is None:
            argv = base + ["org.freedesktop.impl.portal.PermissionStore.DeletePermission",
                           "screenshot", "screenshot", ""]
        else:
            argv = base + ["org.freedesktop.impl.portal.PermissionStore.SetPermission",
                           "screenshot", "true", "screenshot", "", "['%s']" % value]
        self.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stored_permission(self):
        r = self.run(["gdbus", "call", "--session", "--dest",
                      "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                      "/org/freedesktop/impl/portal/PermissionStore", "--method",
                      "org.freedesktop.impl.portal.PermissionStore.Lookup", "screenshot",
                      "screenshot"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return r.stdout.strip() if r.returncode == 0 else None

    # -- the harness's primitives
    def device_width(self):
        return self.size[0]

    def move(self, x, y):
        gt.move(x, y)

    def down(self, button=1):
        gt.button(button, True)

    def up(self, button=1):
        gt.button(button, False)

    def key(self, *keys):
        for combo in keys:
            gt.key(*keyvals(combo))
            time.sleep(0.05)

    def keydown(self, key):
        for k in keyvals(key):
            gt.ev('lab.key("%s", true)' % k)

    def keyup(self, key):
        for k in reversed(keyvals(key)):
            gt.ev('lab.key("%s", false)' % k)

    def type_text(self, text):
        gt.type_text(text)

    def clipboard(self):
        return gt.clip_text()

    def _own_clipboard(self, text):
        gt.set_clip(text)

    def screenshot(self, path=None):
        fd, tmp = tempfile.mkstemp(suffix=".png", dir=self.lab)
        os.close(fd)
        try:
            gt.shot(tmp)
            img = Image.open(tmp).convert("RGB")
            img.load()
        finally:
            os.unlink(tmp)
        img.info.clear()
        if path:
            img.save(path)
        return img

    # -- windows
    def windows(self):
        return gt.windows()

    def ours(self):
        """The program's windows (X11 through XWayland or Wayland), bottom to top."""
        return [w for w in gt.windows() if w["wm_class"] in ("Tessaron", "tessaron",
                                                             "io.github.tessaron.Tessaron")]

    def find(self, title):
        """The topmost window with this title, or None."""
        return gt.find(title)

    def modal(self):
        """How many modal dialogs of the shell are up (its permission question is one)."""
        return gt.state()["modal"]
