"""A headless sway for the Wayland end-to-end tests.

sway refuses to run as root, so as root (CI on a fresh Debian 12) every process of the
desktop runs as an ordinary user, created once ("tessaron-wl"); as anyone else, as that
user. The desktop gets an XDG_RUNTIME_DIR of its own (0700, owned by the user), the pixman
renderer, no input devices, a hidden cursor and a known wallpaper (swaybg). Everything
started is stopped by its process id.

Desktop.start() raises unittest.SkipTest, in one line, only when sway or its helpers are
not installed or the compositor does not come up.

start(portal=True), or start_session_bus() after start(), adds a D-Bus session bus for the
desktop's user and PipeWire: the screenshot portal then starts on its first call (D-Bus
activation), as in a desktop session.

Further outputs (add_output, before start) are headless outputs sway makes once it runs,
each at its own place, size, scale and wallpaper; point_on() says which output's device
pixels the pointer's positions are given in.

Input (start_input): the tests' own virtual pointer (wl_pointer, TESSARON_WL_POINTER),
which stays connected and takes absolute moves in device pixels, and one long-lived wtype,
so that further wtype calls reach the keyboard focus; the clipboard through wl-paste and
wl-copy, the screen through grim, windows through swaymsg. Clicks, drags, keys by
xdotool's names, waiting and the clipboard's marker are harness.Desktop's, as on X11; a
desktop left open is closed when the test process ends or is stopped (SIGTERM)."""

import json
import math
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import wait_until

USER = "tessaron-wl"
PATH = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"


def _account():
    """(uid, gid, home, name) the desktop runs as, creating the user when root lacks one."""
    if os.getuid() != 0:
        pw = pwd.getpwuid(os.getuid())
        return pw.pw_uid, pw.pw_gid, pw.pw_dir, pw.pw_name
    try:
        pw = pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "-m", "-s", "/usr/sbin/nologin", USER], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pw = pwd.getpwnam(USER)
    return pw.pw_uid, pw.pw_gid, pw.pw_dir, pw.pw_name


# xdotool's modifier names as wtype knows them.
WTYPE_MODIFIERS = {"alt": "alt", "ctrl": "ctrl", "control": "ctrl", "shift": "shift",
                   "super": "logo"}


def wtype_args(combo):
    """wtype's arguments for one key by xdotool's name: "alt+m" is -M alt m -m alt, "Escape"
    is -k Escape (a letter or digit is typed as text, the rest are key names)."""
    *mods, last = combo.split("+")
    mods = [WTYPE_MODIFIERS[m.lower()] for m in mods]
    argv = []
    for m in mods:
        argv += ["-M", m]
    argv += [last] if len(last) == 1 and last.isalnum() else ["-k", last]
    for m in reversed(mods):
        argv += ["-m", m]
    return argv


class Desktop(harness.Desktop):
    SCREEN_POLL = 0.05

    # Transforms (sway's names) that turn the output a quarter: its mode is then the
    # logical size's sides swapped.
    QUARTER_TURNS = ("90", "270", "flipped-90", "flipped-270")

    def __init__(self, width=1920, height=1080, scale=1, transform="normal"):
        """width x height is the screen as it shows, in logical pixels: at transform 90 a
        1200x1920 portrait screen is an output of mode 1920x1200 turned."""
        self.width, self.height, self.scale = width, height, scale
        self.transform = transform
        self.uid, self.gid, self.home, self.user = _account()
        self.root = tempfile.mkdtemp(prefix="tess-wl-")
        os.chmod(self.root, 0o755)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        os.chmod(self.runtime, 0o700)
        self.work = os.path.join(self.root, "work")  # the user's files and outputs
        os.mkdir(self.work)
        os.chown(self.runtime, self.uid, self.gid)
        os.chown(self.work, self.uid, self.gid)
        self.sock = os.path.join(self.runtime, "sway.sock")
        self.extra_outputs = []  # see add_output
        self.pointer_output = "HEADLESS-1"
        self.procs = []
        self.wayland_display = None
        self.bus = None  # the session bus's dbus-daemon, when started
        self._closed = False
        super().__init__()

    # -- processes --------------------------------------------------------------------
    def env(self):
        e = {"PATH": PATH, "HOME": self.home, "USER": self.user, "LANG": "C.UTF-8",
             "XDG_RUNTIME_DIR": self.runtime, "SWAYSOCK": self.sock}
        if self.wayland_display:
            e["WAYLAND_DISPLAY"] = self.wayland_display
        if self.bus:
            # The portals choose their backend by the desktop's name.
            e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + self.bus_socket()
            e["XDG_CURRENT_DESKTOP"] = "sway"
        # A sanitizer build's probe is run with the caller's options (detect_leaks=0).
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                e[name] = os.environ[name]
        return e

    def _argv(self, argv):
        if os.getuid() != 0:
            return list(argv)
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                "--init-groups"] + list(argv)

    def spawn(self, argv, env=None, **kw):
        """Starts argv as the desktop's user; stopped by close()."""
        e = self.env()
        e.update(env or {})
        p = subprocess.Popen(self._argv(argv), env=e, cwd=self.work, **kw)
        self.procs.append(p)
        return p

    def run(self, argv, env=None, timeout=60, **kw):
        e = self.env()
        e.update(env or {})
        return subprocess.run(self._argv(argv), env=e, cwd=self.work, timeout=timeout, **kw)

    def add_output(self, width, height, scale, pos, wallpaper=None):
        """One more headless output, made once sway runs (HEADLESS-2, -3, ... in order):
        width x height logical pixels at a whole `scale`, its top-left at `pos` in the
        layout's logical pixels (HEADLESS-1 is at 0,0); wallpaper, a PIL image of its size
        in device pixels. Call before start(); returns the output's name."""
        name = "HEADLESS-%d" % (len(self.extra_outputs) + 2)
        self.extra_outputs.append({"name": name, "size": (width, height), "scale": scale,
                                   "pos": pos, "wallpaper": wallpaper, "active": True})
        return name

    def outputs(self):
        """{name: (x, y, width, height, scale)}, the layout of the enabled outputs in
        logical pixels."""
        out = {"HEADLESS-1": (0, 0, self.width, self.height, self.scale)}
        for o in self.extra_outputs:
            if o["active"]:
                out[o["name"]] = tuple(o["pos"]) + o["size"] + (o["scale"],)
        return out

    def _save_wallpaper(self, picture, name):
        path = os.path.join(self.work, name)
        picture.save(path)
        os.chmod(path, 0o644)
        return path

    def start(self, wallpaper=None, portal=False):
        """Starts sway; wallpaper, a PIL image, is written and shown with swaybg; with
        portal, a session bus with the screenshot portal too (start_session_bus)."""
        walls = wallpaper is not None or any(o["wallpaper"] for o in self.extra_outputs)
        for tool in ("sway", "swaymsg", "setpriv") + (("swaybg",) if walls else ()):
            if not shutil.which(tool, path=PATH):
                raise unittest.SkipTest("no Wayland desktop: %s is not installed" % tool)
        mode = (round(self.width * self.scale), round(self.height * self.scale))
        if self.transform in self.QUARTER_TURNS:
            mode = mode[::-1]
        lines = ["output HEADLESS-1 mode %dx%d scale %g transform %s" % (mode + (self.scale,
                                                                          self.transform)),
                 "seat * hide_cursor 100", "default_border none", "focus_follows_mouse no"]
        if self.extra_outputs:
            lines[0] += " pos 0 0"
        for o in self.extra_outputs:
            (w, h), s = o["size"], o["scale"]
            lines.append("output %s mode %dx%d scale %d pos %d %d" % (
                (o["name"], w * s, h * s, s) + tuple(o["pos"])))
            if o["wallpaper"] is not None:
                lines.append("output %s bg %s fill" % (
                    o["name"], self._save_wallpaper(o["wallpaper"], o["name"] + ".png")))
        if wallpaper is not None:
            path = self._save_wallpaper(wallpaper, "wallpaper.png")
            # With outputs of their own, the wallpaper is the first one's alone.
            lines.append("output %s bg %s fill" % ("HEADLESS-1" if self.extra_outputs else "*",
                                                   path))
        config = os.path.join(self.work, "sway.config")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(config, 0o644)
        log = open(os.path.join(self.root, "sway.log"), "wb")
        self.spawn(["sway", "-c", config],
                   env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                        "WLR_RENDERER": "pixman"},
                   stdout=log, stderr=subprocess.STDOUT)
        log.close()

        def state():
            if self.procs[0].poll() is not None:
                return "exited"
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            if names and os.path.exists(self.sock):
                self.wayland_display = names[0]
                if self.run(["swaymsg", "-t", "get_version"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0:
                    return "up"
            return None

        got = harness.poll(state, lambda v: v is not None, timeout=10)
        if got == "exited":
            raise unittest.SkipTest("no Wayland desktop: sway exited (%s)" % self._log_tail())
        if got != "up":
            raise unittest.SkipTest("no Wayland desktop: sway did not answer in 10 s")
        for o in self.extra_outputs:
            self.run(["swaymsg", "create_output"], check=True, stdout=subprocess.DEVNULL)
            wait_until(self.output_names, lambda names: o["name"] in names, timeout=10,
                       what="sway's output %s" % o["name"])
        if portal:
            self.start_session_bus()

    def output_names(self):
        """The names of the active outputs, as sway lists them."""
        got = json.loads(self.run(["swaymsg", "-r", "-t", "get_outputs"],
                                  stdout=subprocess.PIPE).stdout or b"[]")
        return [o["name"] for o in got if o.get("active")]

    # -- session bus and portals ---------------------------------------------------------
    PORTALS = ("/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
               "/usr/libexec/xdg-desktop-portal-gtk")

    def bus_socket(self):
        # Where libdbus and GLib look without DBUS_SESSION_BUS_ADDRESS too.
        return os.path.join(self.runtime, "bus")

    def start_session_bus(self, portal=True):
        """A session bus for the desktop's user, after start(). With portal: the session's
        service files (the portals, D-Bus activated) and PipeWire, without which
        xdg-desktop-portal-wlr exits; xdg-desktop-portal 1.16 offers no Screenshot without
        the gtk backend's Access. The portal is started and asked once here. Without: a bus
        on which no service can be started. Raises unittest.SkipTest when a part is not
        installed."""
        needed = ["dbus-daemon"] + (["pipewire", "gdbus"] + list(self.PORTALS) if portal else [])
        for tool in needed:
            if not shutil.which(tool, path=PATH):
                raise unittest.SkipTest("no screenshot portal: %s is not installed" % tool)
        if not portal:
            config = os.path.join(self.work, "bare-bus.conf")
            with open(config, "w") as f:
                f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration '
                        '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                        "<auth>EXTERNAL</auth><policy context=\"default\">"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            os.chmod(config, 0o644)
            self._start_bus(["dbus-daemon", "--config-file=" + config])
            return
        # xdg-desktop-portal 1.16 starts every backend installed for its Settings and
        # GlobalShortcuts portals, whatever the desktop: with KDE's installed beside sway's,
        # xdg-desktop-portal-kde is started twice and aborts (no X display for it); now and
        # then (1 start in 12 here) the second abort takes 25 s, and the portal answers
        # only then. It does answer: it is waited for as long as the bus waits for an
        # activation (session.conf: 120 s), once.
        self._start_bus(["dbus-daemon", "--session"])
        log = open(os.path.join(self.root, "pipewire.log"), "wb")
        pw = self.spawn(["pipewire"], stdout=log, stderr=subprocess.STDOUT)
        log.close()
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "pipewire-0")):
            if pw.poll() is not None or time.monotonic() > deadline:
                raise unittest.SkipTest("no screenshot portal: PipeWire did not start")
            time.sleep(0.02)
        if self.run(["gdbus", "call", "--session", "--timeout", "120", "--dest",
                     "org.freedesktop.portal.Desktop", "--object-path",
                     "/org/freedesktop/portal/desktop", "--method",
                     "org.freedesktop.DBus.Properties.Get",
                     "org.freedesktop.portal.Screenshot", "version"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    timeout=150).returncode != 0:
            raise AssertionError("the screenshot portal did not come up; the bus said:\n" +
                                 self.bus_log_tail())

    def _start_bus(self, argv):
        # The daemon's environment is the one the activated portals get. No accessibility
        # bus: nothing here reads one, and it is two processes fewer to start.
        env = {"XDG_CURRENT_DESKTOP": "sway", "NO_AT_BRIDGE": "1", "GTK_A11Y": "none",
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + self.bus_socket()}
        # The portals' messages go to the daemon's stderr: bus.log.
        log = open(os.path.join(self.root, "bus.log"), "ab")
        self.bus = self.spawn(argv + ["--nofork", "--nosyslog", "--print-address=1",
                                      "--address=unix:path=" + self.bus_socket()],
                              env=env, stdout=subprocess.PIPE, stderr=log)
        log.close()
        # The address is printed once the daemon listens.
        if not self.bus.stdout.readline():
            raise unittest.SkipTest("no session bus: dbus-daemon exited")

    def bus_log_tail(self, lines=15):
        """The end of what the bus and the portals it started said, for a failure message."""
        try:
            with open(os.path.join(self.root, "bus.log"), "rb") as f:
                return "\n".join(f.read().decode(errors="replace").splitlines()[-lines:])
        except OSError:
            return "no bus log"

    def _stop_bus_services(self):
        """Ends, by their ids, what the bus started (the portals and what they start in
        turn): dbus-daemon lets them go (their parent is init), so they are known by the
        bus address in their environment, which is this desktop's alone."""
        mark = ("DBUS_SESSION_BUS_ADDRESS=unix:path=" + self.bus_socket()).encode()
        found = harness.pids_with_environ(mark, exclude={p.pid for p in self.procs})
        for pid in found:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        for pid in found:
            while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
                time.sleep(0.02)

    def wait_for_wallpaper(self, expected_rgb, timeout=10):
        """Until grim shows expected_rgb at the screen's top-left pixel (swaybg has drawn)."""
        return wait_until(self.grim, lambda img: img.getpixel((0, 0)) == expected_rgb,
                          timeout=timeout, interval=0.1,
                          what="the wallpaper's %r at the top-left pixel" % (expected_rgb,))

    def grim(self, output=None):
        """The screen as grim reads it: every output, or the one named, in its device
        pixels."""
        from PIL import Image
        path = os.path.join(self.work, "grim-%d.ppm" % time.monotonic_ns())
        self.run(["grim", "-t", "ppm"] + (["-o", output] if output else []) + [path],
                 check=True)
        img = Image.open(path)
        img.load()
        os.unlink(path)
        return img.convert("RGB")

    def screenshot(self):
        return self.grim()

    def wait_output(self, name, ok, timeout=10):
        """grim's pictures of output `name` until ok(image) holds or the time is up; returns
        the last one."""
        return harness.poll(lambda: self.grim(name), ok, timeout=timeout,
                            interval=self.SCREEN_POLL)

    def _log_tail(self):
        try:
            with open(os.path.join(self.root, "sway.log"), "rb") as f:
                lines = f.read().decode(errors="replace").strip().splitlines()
            return lines[-1] if lines else "no output"
        except OSError:
            return "no log"

    # -- input, clipboard, windows ----------------------------------------------------
    def _copy_in(self, path):
        """A copy of a binary in the desktop's folder (its user may not reach the build tree)."""
        exe = os.path.join(self.work, os.path.basename(path))
        shutil.copy(path, exe)
        os.chmod(exe, 0o755)
        return exe

    def copy_program(self, binary):
        """A copy of the built or installed tessaron in the desktop's folder: the launcher
        (bin/tessaron) and, where there is one, the program it starts from
        ../libexec/tessaron/tessaron beside it."""
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        exe = os.path.join(bin_dir, os.path.basename(binary))
        shutil.copy(binary, exe)
        os.chmod(exe, 0o755)
        program = os.path.join(os.path.dirname(os.path.abspath(binary)), "..", "libexec",
                               "tessaron", "tessaron")
        if os.path.exists(program):
            program_dir = os.path.join(self.work, "libexec", "tessaron")
            os.makedirs(program_dir, exist_ok=True)
            shutil.copy(program, os.path.join(program_dir, "tessaron"))
            os.chmod(os.path.join(program_dir, "tessaron"), 0o755)
        for d in (bin_dir, os.path.join(self.work, "libexec"),
                  os.path.join(self.work, "libexec", "tessaron")):
            if os.path.isdir(d):
                os.chmod(d, 0o755)
        return exe

    def start_input(self, pointer=None):
        """Starts the pointer and the keyboard; returns once the seat has both."""
        pointer = pointer or os.environ.get("TESSARON_WL_POINTER")
        if not pointer or not os.access(pointer, os.X_OK):
            raise AssertionError("TESSARON_WL_POINTER must name the built wl_pointer (got %r)"
                                 % pointer)
        if not shutil.which("wtype", path=PATH):
            raise unittest.SkipTest("no Wayland desktop: wtype is not installed")
        self.pointer = self.spawn([self._copy_in(pointer)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, bufsize=1)
        if self.pointer.stdout.readline().strip() != "ready":
            raise AssertionError("wl_pointer did not start")
        # Above ~4294 s the sleep overflows.
        self.spawn(["wtype", "-s", "3600000"])

        def seats():
            return json.loads(self.run(["swaymsg", "-r", "-t", "get_seats"],
                                       stdout=subprocess.PIPE).stdout or b"[]")
        wait_until(seats, lambda s: s and s[0].get("capabilities") == 3, timeout=10,
                   what="a pointer and a keyboard on the seat")

    def _pointer(self, command):
        self.pointer.stdin.write(command + "\nsync\n")
        self.pointer.stdin.flush()
        if self.pointer.stdout.readline().strip() != "ok":
            raise AssertionError("wl_pointer stopped answering")

    def point_on(self, output):
        """From now on, move() and the clicks take device pixels of `output`."""
        self.pointer_output = output

    def move(self, x, y):
        """The pointer to device pixel (x, y) of the screen (of point_on's output)."""
        if not self.extra_outputs:
            self._pointer("move %d %d %d %d" % (x, y, self.width * self.scale,
                                                 self.height * self.scale))
            return
        # The virtual pointer's absolute positions span the whole layout; given in units
        # every output's device pixel is a whole number of, a position is exact anywhere.
        layout = self.outputs()
        unit = math.lcm(*(int(o[4]) for o in layout.values()))
        left = min(o[0] for o in layout.values())
        top = min(o[1] for o in layout.values())
        right = max(o[0] + o[2] for o in layout.values())
        bottom = max(o[1] + o[3] for o in layout.values())
        ox, oy, _, _, s = layout[self.pointer_output]
        step = unit // int(s)
        self._pointer("move %d %d %d %d" % ((ox - left) * unit + x * step,
                                             (oy - top) * unit + y * step,
                                             (right - left) * unit, (bottom - top) * unit))

    def down(self, button=1):
        self._pointer("down %d" % button)

    def up(self, button=1):
        self._pointer("up %d" % button)

    def wheel(self, clicks):
        self._pointer("wheel %d" % clicks)

    def device_width(self):
        _, _, w, _, s = self.outputs()[self.pointer_output]
        return w * s

    def key(self, *keys):
        """Keys by xdotool's names ("Escape", "alt+m"), one after the other."""
        argv = ["wtype"]
        for k in keys:
            argv += wtype_args(k)
        self.run(argv, check=True)

    def type_text(self, text):
        self.run(["wtype", text], check=True)

    def clipboard(self):
        r = self.run(["wl-paste", "-n"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                     timeout=10)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def _own_clipboard(self, text):
        self.spawn(["wl-copy", "--foreground", "--", text], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

    def windows(self):
        """The ordinary windows: [(name, (x, y, w, h) in logical pixels)]."""
        tree = json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"],
                                   stdout=subprocess.PIPE).stdout)
        out = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                r = node["rect"]
                out.append((node.get("name"), (r["x"], r["y"], r["width"], r["height"])))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return out

    def set_output(self, setting, value="", output="HEADLESS-1"):
        """swaymsg output OUTPUT SETTING VALUE, while the desktop runs (transform, scale,
        disable and enable without a value)."""
        argv = ["swaymsg", "output", output, setting] + ([str(value)] if value != "" else [])
        r = self.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise AssertionError("swaymsg output %s %s: %s" % (setting, value,
                                                              r.stdout.decode(errors="replace")))
        for o in self.extra_outputs:
            if o["name"] == output and setting in ("enable", "disable"):
                o["active"] = setting == "enable"
            elif o["name"] == output and setting == "scale":
                # The mode stays: the logical size follows the scale.
                w, h = o["size"]
                o["size"] = (w * o["scale"] // int(value), h * o["scale"] // int(value))
                o["scale"] = int(value)

    def close(self):
        if self._closed:
            return
        self._closed = True
        self.forget()
        for p in reversed(self.procs):
            if p is self.bus and p.poll() is None:
                self._stop_bus_services()
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs = []
        if self.bus and self.bus.stdout:
            self.bus.stdout.close()
        self.bus = None
        shutil.rmtree(self.root, ignore_errors=True)
