"""A private X desktop for the end-to-end tests: Xvfb, openbox and the real program.

Every test gets its own server (Xvfb picks a free display number itself), so runs in
parallel never share a screen or a clipboard. Everything started here is stopped by its
process id in close(), which the test registers as a cleanup before anything can fail.

    desk = Desktop()
    self.addCleanup(desk.close)
    desk.start()                      # Xvfb + openbox, work area published
    desk.set_background(picture)      # a PIL image, 1920x1080
    desk.start_app()                  # TESSARON_BIN, waits for the "FormMain" window
    desk.click_button("capture")      # toolbar buttons by name, wherever the bar is

Waiting, the pointer's gestures and the clipboard's marker are harness.Desktop's; this
file gives them xdotool, xclip and ImageMagick's import. Where the buttons are, the program
says (harness.program_layout).
"""

import io
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image, ImageChops

import harness
from harness import HarnessError, poll

# Also the tests' names for these, from here.
STRIP_W, STRIP_H = harness.STRIP_W, harness.STRIP_H
TOOLBAR_RED, STRIP_PINK = harness.TOOLBAR_RED, harness.STRIP_PINK
wait_until = harness.wait_until

SCREEN_W, SCREEN_H = 1920, 1080
STRIP_LEFT = (SCREEN_W - STRIP_W) // 2  # 405


def picture(background, blocks=()):
    """A screen-sized picture: `background` with solid blocks (x, y, w, h, colour) on it."""
    img = Image.new("RGB", (SCREEN_W, SCREEN_H), background)
    for x, y, w, h, color in blocks:
        img.paste(color, (x, y, x + w, y + h))
    return img


def diff_points(a, b, box=None, limit=5):
    """Up to `limit` (x, y, pixel of a, pixel of b) where two RGB images differ inside box."""
    box = box or (0, 0, a.width, a.height)
    ca, cb = a.crop(box), b.crop(box)
    bbox = ImageChops.difference(ca, cb).getbbox()
    if bbox is None:
        return []
    out = []
    pa, pb = ca.load(), cb.load()
    for y in range(bbox[1], bbox[3]):
        for x in range(bbox[0], bbox[2]):
            if pa[x, y] != pb[x, y]:
                out.append((box[0] + x, box[1] + y, pa[x, y], pb[x, y]))
                if len(out) >= limit:
                    return out
    return out


def group_members(pgid):
    """The live processes of a process group (zombies left out: nothing here reaps the
    ones whose parent went first)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == pgid:
            found.append(int(name))
    return found


def end_group(proc, timeout=5):
    """Ends a process started in a session of its own and everything in its group, and
    waits until none of them is left. A window manager still running when its X server
    goes dies of the broken connection, and one that crashes on the way (kwin_x11) has its
    crash handler start it again a second later with --replace, on the same display
    number: by then another test's X server, whose window manager and compositor it
    takes over. So the whole group goes while its server is still up."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if proc.poll() is not None and not group_members(proc.pid):
                return
            time.sleep(0.02)
    proc.wait(timeout=timeout)


# The window managers and compositors the desktop tests run under: the command that
# starts each (inside the desktop's environment), and a compositor to start after it.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4"],
    "xfwm4-plain": ["dbus-run-session", "--", "xfwm4", "--compositor=off"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "i3": ["i3", "-c", "{tmp}/i3.conf"],
    "metacity": ["metacity"],
    "kwin_x11": ["dbus-run-session", "--", "kwin_x11"],
    "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace"],
}
COMPOSITORS = {
    "picom": ["picom", "--backend", "xrender"],
    "xcompmgr": ["xcompmgr", "-c", "-f"],
}

# Panels along the top edge, as the default layouts of LXDE, Xfce and MATE have them: the
# command that starts each, and its configuration, written into the desktop's own folders
# first. Each holds a window list alone, so that what shows on it is what the test put
# there: no clock changes its pixels. tint2's and mate-panel's buttons are in the middle,
# where the strip once covered them; mate-panel's away from the overlay's Capture Screen
# too, which a capture from the overlay takes off the screen for a moment: the pointer is
# then over the panel, and the tooltip mate-panel shows stays up above the overlay.
TINT2RC = """\
panel_items = T
panel_position = top center horizontal
panel_size = 100% 28
panel_margin = 0 0
panel_padding = 0 0 0
panel_dock = 0
wm_menu = 0
panel_layer = normal
strut_policy = follow_size
panel_background_id = 0
taskbar_mode = single_desktop
taskbar_alignment = center
task_maximum_size = 200 28
task_text = 1
task_icon = 0
mouse_left = toggle_iconify
"""
LXPANEL_PANEL = """\
Global {
  edge=top
  align=left
  margin=0
  widthtype=percent
  width=100
  height=26
  transparent=0
  autohide=0
  setdocktype=1
  setpartialstrut=1
}
Plugin {
  type=taskbar
  expand=1
  Config {
    ShowAllDesks=0
    UseMouseWheel=0
    UseUrgencyHint=0
    FlatButton=0
    MaxTaskWidth=200
    spacing=1
  }
}
"""
XFCE4_PANEL_XML = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
  </property>
</channel>
"""
MATE_PANEL_KEYFILE = """\
[org/mate/panel/general]
toplevel-id-list=['top']
object-id-list=['window-list']

[org/mate/panel/toplevels/top]
orientation='top'
expand=true
size=24
screen=0
monitor=0

[org/mate/panel/objects/window-list]
object-type='applet'
applet-iid='WnckletFactory::WindowListApplet'
toplevel-id='top'
position=1000
locked=true
"""
PANELS = {
    "tint2": (["tint2", "-c", "{config}/tint2/tint2rc"],
              {"tint2/tint2rc": TINT2RC}, {}),
    "lxpanel": (["lxpanel", "--profile", "tess"],
                {"lxpanel/tess/panels/panel": LXPANEL_PANEL}, {}),
    "xfce4-panel": (["dbus-run-session", "--", "xfce4-panel"],
                    {"xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml": XFCE4_PANEL_XML}, {}),
    # Settings from a key file rather than dconf, which would need a session of its own.
    "mate-panel": (["dbus-run-session", "--", "mate-panel"],
                   {"glib-2.0/settings/keyfile": MATE_PANEL_KEYFILE},
                   {"GSETTINGS_BACKEND": "keyfile"}),
}


class Desktop(harness.Desktop):
    def __init__(self, wm="openbox", compositor=None, size=None, depth=24, panel=None,
                 scale=1):
        self.wm = wm
        self.compositor = compositor
        self.panel = panel  # one of PANELS, started after the window manager
        self.size = tuple(size) if size else (SCREEN_W, SCREEN_H)  # read when called
        self.depth = depth  # of the screen's colours: 24, or 30, 16, 8
        # The program's screen scale (its own windows only): its toolbar's logical pixels
        # are this many screen pixels.
        self.scale = scale
        self.tmp = tempfile.mkdtemp(prefix="tess-e2e-")
        self.display = None
        self._procs = []  # (name, Popen), in start order
        self.app = None
        self._closed = False
        super().__init__()

    # ------------------------------------------------------------------ processes

    def env(self):
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                     "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                     "QT_ENABLE_HIGHDPI_SCALING"):
            env.pop(name, None)
        env.update(
            DISPLAY=self.display or "",
            XDG_RUNTIME_DIR=self.folder("runtime", mode=0o700),
            XDG_CONFIG_HOME=self.folder("config"),
            XDG_CACHE_HOME=self.folder("cache"),
            XDG_DATA_HOME=self.folder("data"),
            HOME=self.folder("home"),
        )
        return env

    def app_env(self):
        """The environment the program starts in: the desktop's, at the program's scale."""
        env = self.env()
        if self.scale != 1:
            env["QT_SCREEN_SCALE_FACTORS"] = str(self.scale)
        return env

    def folder(self, name, mode=0o755):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, mode=mode, exist_ok=True)
        return path

    def _spawn(self, name, argv, **kw):
        log = open(os.path.join(self.tmp, name + ".log"), "wb")
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, **kw)
        log.close()
        self._procs.append((name, proc))
        return proc

    def log(self, name):
        try:
            with open(os.path.join(self.tmp, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def x(self, *argv, timeout=10, check=True, input=None):
        """Runs an X client on our display; returns its stdout (bytes)."""
        r = subprocess.run(argv, env=self.env(), input=input, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
        if check and r.returncode != 0:
            raise HarnessError("%s failed (%d): %s" % (" ".join(argv), r.returncode,
                                                       r.stderr.decode(errors="replace")))
        return r.stdout

    def start(self):
        self._start_xvfb()
        if self.wm == "openbox":
            self._start_openbox()
        else:
            self._start_wm()
        if self.compositor:
            self._start_compositor()
        if self.panel:
            self.start_panel(self.panel)

    def _start_wm(self):
        if self.wm == "i3":
            with open(os.path.join(self.tmp, "i3.conf"), "w") as f:
                f.write("font pango:monospace 8\n")  # no bar: nothing but the windows
        argv = [a.format(tmp=self.tmp) for a in WINDOW_MANAGERS[self.wm]]
        proc = self._spawn("wm", argv, env=self.env(), start_new_session=True)

        def ready():
            out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",
                         check=False).decode()
            # i3 publishes no work area, kwin only once some window reserves a strip
            return "window id #" in out and (self.wm in ("i3", "kwin_x11") or
                                             "_NET_WORKAREA(CARDINAL) =" in out)

        if not poll(ready, lambda ok: ok or proc.poll() is not None, timeout=30) or \
                proc.poll() is not None:
            raise HarnessError("%s did not come up: %s" % (self.wm, self.log("wm")))
        time.sleep(1.0)  # its panels and work area settle a moment after the check window

    def start_panel(self, name):
        """Starts one of PANELS; returns its process once it reserves rows at the top."""
        argv, files, extra = PANELS[name]
        config = self.folder("config")
        for path, text in files.items():
            full = os.path.join(config, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        env = self.env()
        env.update(extra)
        proc = self._spawn("panel", [a.format(config=config) for a in argv], env=env,
                           start_new_session=True)
        if poll(self.panel_rows, lambda rows: rows > 0 or proc.poll() is not None,
                timeout=30) <= 0:
            raise HarnessError("%s reserved no rows at the top: %s" % (name, self.log("panel")))
        time.sleep(1.0)  # drawn, and the work area published, a moment after its strut
        return proc

    def panel_rows(self):
        """The most rows any client but the program reserves at the top of the screen."""
        out = self.x("xprop", "-root", "_NET_CLIENT_LIST", check=False).decode()
        rows = 0
        for wid in re.findall(r"0x[0-9a-f]+", out.split("#", 1)[-1]):
            props = self.x("xprop", "-id", wid, "WM_CLASS", "_NET_WM_STRUT_PARTIAL",
                           check=False).decode()
            m = re.search(r"_NET_WM_STRUT_PARTIAL\(CARDINAL\) = (\d+), (\d+), (\d+)", props)
            if m and "tessaron" not in props.lower():
                rows = max(rows, int(m.group(3)))
        return rows

    def _start_compositor(self):
        proc = self._spawn("compositor", COMPOSITORS[self.compositor], env=self.env())
        time.sleep(1.0)
        if proc.poll() is not None:
            raise HarnessError("%s did not start (exit status %s; window manager now %s): %s" % (
                self.compositor, proc.returncode, self.window_manager(), self.log("compositor")))

    def start_viewer(self, image, maximised=True, title="viewer"):
        """Shows `image` (PIL) 1:1 in an ordinary application window; returns its id."""
        path = os.path.join(self.tmp, "%s-%d.png" % (title, time.monotonic_ns()))
        image.convert("RGB").save(path)
        viewer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "viewer.py")
        self._spawn(title, ["/usr/bin/python3", viewer, path, "--title", title], env=self.env())
        wid = self.window(title, timeout=20)
        if wid is None:
            raise HarnessError("the viewer did not come up: " + self.log(title))
        if maximised:
            self.x("wmctrl", "-i", "-r", str(wid), "-b", "add,maximized_vert,maximized_horz")
            time.sleep(1.0)
        return wid

    def _start_xvfb(self):
        # A display number of its own, not the lowest free one: tests end and start in
        # parallel, and the lowest number is taken again a moment after the last test gave
        # it up. A client of that test still on its way (a window manager its crash handler
        # starts again a second after the crash, with --replace) would reach this server
        # and take over its window manager or compositor.
        self.display = None
        for _ in range(20):
            number = random.randrange(100, 30000)
            if not os.path.exists("/tmp/.X%d-lock" % number) and \
                    not os.path.exists("/tmp/.X11-unix/X%d" % number):
                self._xvfb_on(number)
                if self.display:
                    return
        raise HarnessError("Xvfb found no free display: " + self.log("xvfb"))

    def _xvfb_on(self, number):
        """Starts Xvfb on display `number`; sets self.display once it is ready, or leaves it
        None when the number was taken meanwhile."""
        rfd, wfd = os.pipe()
        try:
            proc = self._spawn("xvfb", ["Xvfb", ":%d" % number, "-displayfd", str(wfd),
                                        "-screen", "0",
                                        "%dx%dx%d" % (self.size + (self.depth,)),
                                        "-nolisten", "tcp",
                                        # No reset when the last client leaves: a client
                                        # connecting during one is refused.
                                        "-noreset"],
                               pass_fds=(wfd,))
        finally:
            os.close(wfd)
        data = b""
        deadline = time.monotonic() + 20
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise HarnessError("Xvfb did not report a display: " + self.log("xvfb"))
                ready, _, _ = select.select([rfd], [], [], min(left, 0.2))
                if ready:
                    chunk = os.read(rfd, 64)
                    if not chunk:
                        break  # it exited: the number was taken meanwhile
                    data += chunk
                elif proc.poll() is not None:
                    break
        finally:
            os.close(rfd)
        if data.endswith(b"\n"):
            self.display = ":" + data.decode().strip()
            return
        proc.wait(timeout=5)
        self._procs.remove(("xvfb", proc))

    def _start_openbox(self):
        proc = self._spawn("openbox", ["openbox", "--sm-disable"], env=self.env())

        def ready():
            out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",
                         check=False).decode()
            return "window id #" in out and "_NET_WORKAREA(CARDINAL) =" in out

        if not poll(ready, lambda ok: ok or proc.poll() is not None, timeout=20):
            raise HarnessError("openbox did not come up: " + self.log("openbox"))

    def start_app(self, extra_env=None, args=()):
        binary = harness.program_binary()
        env = self.app_env()
        for name, value in (extra_env or {}).items():
            if value is None:  # not set at all
                env.pop(name, None)
            else:
                env[name] = value
        self.app = self._spawn("app", [binary] + list(args), env=env, cwd=self.folder("home"))
        wid = self.window("FormMain", timeout=20)
        if wid is None:
            raise HarnessError("no FormMain window appeared; program output:\n" + self.log("app"))
        return wid

    def app_output(self):
        return self.log("app")

    def wait_app_exit(self, timeout=10):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self._closed:
            return
        self._closed = True
        self.forget()
        for name, proc in reversed(self._procs):
            if name in ("wm", "panel"):  # dbus-run-session and what it started
                end_group(proc)
            elif proc.poll() is None:
                try:
                    os.kill(proc.pid, signal.SIGTERM)
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.kill(proc.pid, signal.SIGKILL)
                    proc.wait(timeout=5)
                except ProcessLookupError:
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------------ windows

    def run_again(self, *args):
        """A later start of the program on the same display: (status, output)."""
        r = subprocess.run([harness.program_binary()] + list(args), env=self.app_env(),
                           cwd=self.folder("home"), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        return r.returncode, r.stdout.decode(errors="replace")

    def describe_desktop(self):
        """What the program finds this desktop does with its windows now (tessaron
        --describe-desktop): a dict."""
        status, out = self.run_again("--describe-desktop")
        if status != 0:
            raise HarnessError("tessaron --describe-desktop failed (%d): %s" % (status, out))
        # the last line: Qt may have warned before it
        return json.loads(out.strip().splitlines()[-1])

    def window(self, title, timeout=10, visible=True):
        """Id of the (visible) window whose title is exactly `title`, or None."""
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + \
               ["--name", "^%s$" % re.escape(title)]

        def find():
            ids = [int(i) for i in self.x(*args, check=False).split()]
            if len(ids) > 1 and visible:
                # The strip stays mapped, made invisible, under the overlay where the window
                # manager keeps panels in a dock area (i3): the user sees the overlay.
                def area(i):
                    g = self.geometry(i)
                    return g[2] * g[3] if g else 0
                return max(reversed(ids), key=area)
            return ids[-1] if ids else None

        return poll(find, lambda v: v is not None, timeout=timeout)

    def minimised_main(self, timeout=5):
        """Id of the FormMain window the window manager holds minimised (the strip and the
        overlay are two windows of that title; the other one is withdrawn), or None."""
        def find():
            ids = self.x("xdotool", "search", "--name", "^FormMain$", check=False).split()
            return next((int(i) for i in ids if self.wm_state(int(i)) == "Iconic"), None)

        return poll(find, lambda v: v is not None, timeout=timeout)

    def geometry(self, wid):
        """(left, top, width, height, map state) of a window, in screen pixels."""
        out = self.x("xwininfo", "-id", str(wid), check=False).decode()
        if "Absolute upper-left X" not in out:
            return None
        def field(name):
            return re.search(name + r":\s+(\S+)", out).group(1)
        return (int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
                int(field("Width")), int(field("Height")), field("Map State"))

    def window_manager(self):
        """The name the window manager on the display publishes (_NET_SUPPORTING_WM_CHECK),
        for failure messages: whose desktop the test was on at the end."""
        out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).decode()
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        if not m:
            return "none"
        got = self.x("xprop", "-id", m.group(1), "_NET_WM_NAME", check=False).decode()
        return got.split("=", 1)[1].strip() if "=" in got else "unnamed"

    def frame(self, wid):
        """The child of the root that holds a window: the window manager's frame of it, or
        the window itself; None when it is gone."""
        w = wid
        for _ in range(8):
            out = self.x("xwininfo", "-tree", "-id", str(w), check=False).decode()
            m = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", out)
            if not m:
                return None
            if m.group(2):
                return w
            w = int(m.group(1), 16)
        return None

    def main_geometry(self):
        """(left, top, width, height) of the visible FormMain window, or None."""
        wid = self.window("FormMain", timeout=0)
        g = self.geometry(wid) if wid else None
        return g[:4] if g else None

    def wait_main_geometry(self, expected, timeout=10):
        return poll(self.main_geometry, lambda g: g == expected, timeout=timeout)

    def workarea(self):
        """The first desktop's _NET_WORKAREA as (x, y, w, h)."""
        out = self.x("xprop", "-root", "_NET_WORKAREA").decode()
        if "=" not in out:  # not published (yet): the whole screen
            return (0, 0) + tuple(self.size)
        nums = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])]
        return tuple(nums[:4])

    def publishes_workarea(self):
        """False under a window manager that keeps panels in a dock area of its own (i3)
        instead of publishing a work area."""
        out = self.x("xprop", "-root", "_NET_SUPPORTED", check=False).decode()
        return "_NET_WORKAREA" in out

    def wait_workarea(self, expected, timeout=10):
        return poll(self.workarea, lambda w: w == expected, timeout=timeout)

    # ------------------------------------------------------------------ pictures

    def set_background(self, image, check_box=None, verify=True):
        """Makes `image` the root window's background; waits until the screen shows it in
        check_box (default: everything below the strip). verify=False when a window covers
        the whole screen."""
        path = os.path.join(self.tmp, "background-%d.png" % time.monotonic_ns())
        image.convert("RGB").save(path)
        # display exits with status 1 after setting the root background; the screen
        # itself is the proof it worked.
        self.x("display", "-window", "root", path, check=False, timeout=30)
        if not verify:
            return
        box = check_box or (0, STRIP_H + 8, SCREEN_W, SCREEN_H)
        want = image.convert("RGB").crop(box)
        shot = poll(lambda: self.screenshot().crop(box), lambda s: s == want, timeout=10)
        if shot != want:
            raise HarnessError("the root background did not change to the picture")

    def screenshot(self, path=None):
        data = self.x("import", "-window", "root", "png:-", timeout=30)
        img = Image.open(io.BytesIO(data)).convert("RGB")
        img.info.clear()  # PNG chunks (gamma, dpi) would make equal pictures compare unequal
        if path:
            img.save(path)
        return img

    # ------------------------------------------------------------------ input

    def device_width(self):
        return self.size[0]

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move: to where it already is, forever.
        here = re.search(r"x:(\d+) y:(\d+)", self.x("xdotool", "getmouselocation").decode())
        if here and (int(here.group(1)), int(here.group(2))) == (x, y):
            return
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def down(self, button=1):
        self.x("xdotool", "mousedown", str(button))

    def up(self, button=1):
        self.x("xdotool", "mouseup", str(button))

    def key(self, *keys):
        self.x("xdotool", "key", *keys)

    def keydown(self, key):
        self.x("xdotool", "keydown", key)

    def keyup(self, key):
        self.x("xdotool", "keyup", key)

    def type_text(self, text):
        self.x("xdotool", "type", "--delay", "20", text, timeout=60)

    def wm_state(self, wid):
        """ICCCM state of a window: "Normal", "Iconic", "Withdrawn" or None."""
        out = self.x("xprop", "-id", str(wid), "WM_STATE", check=False).decode()
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else None

    def active_window(self):
        out = self.x("xdotool", "getactivewindow", check=False).split()
        return int(out[0]) if out else None

    def focused_window(self):
        """The window with the keyboard focus (a dock has it without being the active one)."""
        out = self.x("xdotool", "getwindowfocus", check=False).split()
        return int(out[0]) if out else None

    def button_centre(self, name, origin=None):
        """Screen point in the middle of a toolbar button; origin is the window's corner
        (by default, wherever FormMain is now)."""
        s = self.scale
        if origin is None:
            g = self.main_geometry()
            if g is None:
                raise HarnessError("FormMain is not visible, cannot press " + name)
            origin = g[:2]
            if g[3] == STRIP_H * s and g[2] > STRIP_W * s:
                # a strip the window manager widened (i3) keeps its controls in the middle
                origin = (g[0] + (g[2] - STRIP_W * s) // 2, g[1])
        bx, by, bw, bh = self.layout.button(name)
        return origin[0] + (bx + bw // 2) * s, origin[1] + (by + bh // 2) * s

    def click_button(self, name, origin=None):
        self.click(*self.button_centre(name, origin))

    # ------------------------------------------------------------------ program states

    def capture(self):
        """Presses "Capture Screen" and waits for the full-screen overlay under the red bar."""
        self.click_button("capture")
        return self.wait_overlay()

    def capture_on(self, monitor, timeout=15):
        """Presses "Capture Screen" and waits for the overlay over `monitor` (x, y, w, h)."""
        self.click_button("capture")
        g = self.wait_main_geometry(tuple(monitor), timeout=timeout)
        if g != tuple(monitor):
            raise HarnessError("no overlay over %r, FormMain is at %r" % (monitor, g))
        x, y = monitor[0], monitor[1]
        shot = self.wait_screen(lambda s: s.getpixel((x + 2, y + 1)) == TOOLBAR_RED,
                                timeout=timeout)
        if shot.getpixel((x + 2, y + 1)) != TOOLBAR_RED:
            raise HarnessError("the overlay's toolbar is not red")
        return shot

    def wait_overlay(self, timeout=15):
        w, h = self.size
        g = self.wait_main_geometry((0, 0, w, h), timeout=timeout)
        if g != (0, 0, w, h):
            raise HarnessError("no full-screen overlay, FormMain is at %r" % (g,))
        shot = self.wait_screen(lambda s: s.getpixel((2, 1)) == TOOLBAR_RED and
                                s.getpixel((w - 3, 30)) == TOOLBAR_RED, timeout=timeout)
        if shot.getpixel((2, 1)) != TOOLBAR_RED:
            raise HarnessError("the overlay's toolbar is not red")
        return shot

    def open_settings(self):
        """Presses "Setting"; returns the dialog's window id and its client origin."""
        self.click_button("setting")
        wid = self.window("Setting", timeout=10)
        if wid is None:
            raise HarnessError("the Setting dialog did not appear")
        size = self.layout.setting_size
        g = poll(lambda: self.geometry(wid), lambda g: g and g[2:4] == size)
        if not g:
            raise HarnessError("the Setting dialog has no geometry")
        return wid, g[:2]

    def tick_setting(self, name):
        """Ticks one check box of the Setting dialog and closes the dialog (closing only hides
        it; it is then in no capture). The box is read back from the screen before and after."""
        wid, (ox, oy) = self.open_settings()
        bx, by, bw, bh = self.layout.setting_box(name)
        # The indicator is the square at the box's left end.
        box = (ox + bx, oy + by, ox + bx + min(bw, bh), oy + by + bh)
        before = self.screenshot().crop(box)
        self.click(ox + bx + min(bw, bh) // 2, oy + by + bh // 2)
        after = poll(lambda: self.screenshot().crop(box), lambda s: s != before, timeout=5)
        if after == before:
            raise HarnessError("the %s check box did not change on screen" % name)
        # Closed through the window manager (Alt+F4), as a user would; minimising would take
        # the main window along, since the dialog belongs to it.
        self.x("xdotool", "windowactivate", "--sync", str(wid), check=False)
        self.key("alt+F4")
        if poll(lambda: self.window("Setting", timeout=0), lambda v: v is None, timeout=5):
            raise HarnessError("the Setting dialog did not go away")

    # ------------------------------------------------------------------ clipboard

    def clipboard(self):
        """The clipboard's text; None when it has none, or its owner has not answered within
        3 s (Wine's clipboard, busy, was once seen to take longer): a poll asks again."""
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=3)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def _own_clipboard(self, text):
        path = os.path.join(self.tmp, "clip-%d.txt" % len(self._procs))
        with open(path, "w") as f:
            f.write(text)
        self._spawn("xclip-%d" % len(self._procs),
                    ["xclip", "-quiet", "-selection", "clipboard", "-i", path], env=self.env())
