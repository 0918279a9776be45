"""A headless KDE Plasma desktop for the end-to-end tests: KWin 5.27 on its virtual backend,
with XWayland, a session bus of its own and KDE's screenshot portal.

What a container needs, and why:

- KWin runs from a copy of /usr/bin/kwin_wayland: Debian's file carries the capability
  cap_sys_resource, and where that is outside the bounding set (containers) exec refuses
  it; the copy has none, and nothing here needs it.
- KWIN_COMPOSE=O2 (OpenGL through Mesa's llvmpipe): with QPainter compositing KWin loads
  no screenshot effect, and both ScreenShot2 and the portal fail.
- xdg-desktop-portal-kde 5.27 loads its dialog's QML even for a non-interactive screenshot
  (plasma-workspace, Kirigami, QtQuick Controls 2 and Layouts), and, a Qt 5 program, needs
  QT_QPA_PLATFORM=wayland.
- The portal saves its picture in ~/Pictures: the home made here has one, unless asked not
  to (pictures=False).
- KWin offers a restricted interface only to a program whose .desktop file (found by the
  canonical path of the executable in Exec=) lists it: the grants are written into the home's
  applications folder before KWin starts. The tests' input tool gets fake input, their
  screenshot tool ScreenShot2, and the program ScreenShot2 when grant=True (its own file,
  TESSARON_KDE_GRANT, as the build makes it).
- XWayland wants /tmp/.X11-unix.

Everything runs with a marker in its environment (D-Bus activated services too), by which
close() finds and ends exactly what this desktop started. A desktop that does not come up
raises AssertionError saying why: the test fails, it does not skip.

Positions given to move() are device pixels of the screen (what kwin_shot shows). KWin puts
a fake pointer on whole logical pixels, so at scale 1.5 only two device columns in three can
be pointed at: reachable(x) says which, and move() refuses the others."""

import math
import os
import shutil
import signal
import subprocess
import tempfile
import time

import harness
from harness import wait_until

PATH = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
PACKAGES = ("kwin-wayland xwayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 "
            "qml-module-org-kde-kirigami2 qml-module-qtquick-controls2 "
            "qml-module-qtquick-layouts plasma-workspace wl-clipboard dbus-daemon dbus-bin")
def _service_exec(name, default):
    """The program D-Bus would start for a service (Debian keeps KDE's portal in the
    multiarch libexec folder)."""
    try:
        with open("/usr/share/dbus-1/services/%s.service" % name) as f:
            for line in f:
                if line.startswith("Exec="):
                    return line[5:].split()[0]
    except OSError:
        pass
    return default


PORTAL_KDE = _service_exec("org.freedesktop.impl.portal.desktop.kde",
                           "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde")
PORTAL = _service_exec("org.freedesktop.portal.Desktop", "/usr/libexec/xdg-desktop-portal")


def reachable(x, scale):
    """Whether device column (or row) x can be pointed at: some whole logical L has
    floor(L * scale) == x."""
    return math.floor(math.ceil(x / scale - 1e-9) * scale + 1e-9) == x


def tools_dir():
    d = os.environ.get("TESSARON_KDE_TOOLS")
    if not d or not all(os.access(os.path.join(d, t), os.X_OK)
                        for t in ("kde_input", "kde_picture", "kwin_shot")):
        raise AssertionError("TESSARON_KDE_TOOLS must name the folder of the built kde_input, "
                             "kde_picture and kwin_shot (got %r; the build makes them when "
                             "plasma-wayland-protocols and wayland-protocols are installed)" % d)
    return d


class Desktop(harness.Desktop):
    def __init__(self, scale=1, size=(1920, 1080), grant=True, pictures=True, outputs=1):
        """size: each output's mode in device pixels; scale: KWin's output scale (1.25, 1.5,
        2, ...); it must divide the mode into a whole logical size."""
        self.scale, self.size, self.grant, self.outputs = scale, size, grant, outputs
        lw, lh = size[0] / scale, size[1] / scale
        if lw != int(lw) or lh != int(lh):
            raise ValueError("%dx%d at scale %g is no whole logical size" % (size + (scale,)))
        self.logical = (int(lw), int(lh))
        self.tools = tools_dir()
        self.root = tempfile.mkdtemp(prefix="tess-kde-")
        self.marker = "TESSARON_KDE_SESSION=" + os.path.basename(self.root)
        self.run_dir = os.path.join(self.root, "run")
        self.home = os.path.join(self.root, "home")
        self.apps = os.path.join(self.home, ".local", "share", "applications")
        self.work = os.path.join(self.root, "work")
        for d in (self.run_dir, self.apps, self.work, os.path.join(self.home, ".config"),
                  os.path.join(self.home, ".cache"), os.path.join(self.root, "services"),
                  os.path.join(self.root, "portals")):
            os.makedirs(d, exist_ok=True)
        if pictures:
            os.makedirs(os.path.join(self.home, "Pictures"))
        os.chmod(self.run_dir, 0o700)
        self.procs = []
        self.display = None
        self._closed = False
        # Where move() and screenshot() are: see point_on().
        self.pointer_origin, self.pointer_scale, self.shot_screen = (0, 0), scale, None
        super().__init__()

    # -- the session ------------------------------------------------------------------
    def env(self):
        e = {"PATH": PATH, "HOME": self.home, "LANG": "C.UTF-8",
             "XDG_RUNTIME_DIR": self.run_dir,
             "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
             "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
             "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
             "XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
             "XDG_SESSION_TYPE": "wayland", "KDE_FULL_SESSION": "true",
             "KDE_SESSION_VERSION": "5", "WAYLAND_DISPLAY": "wayland-0",
             "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "bus"),
             # No system bus: KWin's virtual backend needs none, and another desktop's
             # would be shared otherwise.
             "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "nobus"),
             "XDG_DESKTOP_PORTAL_DIR": os.path.join(self.root, "portals"),
             self.marker.split("=")[0]: self.marker.split("=")[1]}
        if self.display:
            e["DISPLAY"] = self.display
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                e[name] = os.environ[name]
        return e

    def spawn(self, argv, env=None, **kw):
        e = self.env()
        e.update(env or {})
        p = subprocess.Popen(argv, env=e, cwd=self.work, **kw)
        self.procs.append(p)
        return p

    def run(self, argv, env=None, timeout=60, **kw):
        e = self.env()
        e.update(env or {})
        return subprocess.run(argv, env=e, cwd=self.work, timeout=timeout, **kw)

    def _log(self, name):
        return open(os.path.join(self.root, name + ".log"), "ab")

    def log_tail(self, name, lines=8):
        try:
            with open(os.path.join(self.root, name + ".log"), "rb") as f:
                return "\n".join(f.read().decode(errors="replace").splitlines()[-lines:])
        except OSError:
            return "(no %s log)" % name

    def grant_screenshots(self, executable):
        """Grants ScreenShot2 to `executable` too (a benchmark's probe); before start()."""
        self._grant("tess-" + os.path.basename(executable), executable,
                    "X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2")

    def _grant(self, name, executable, key, value):
        with open(os.path.join(self.apps, name + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\n"
                    "%s=%s\n" % (name, os.path.realpath(executable), key, value))

    def active_caption(self):
        """The caption of the window KWin has made active (the one with the keyboard), "" for
        none: a KWin script prints it into KWin's log, where it is read back."""
        self._scripts = getattr(self, "_scripts", 0) + 1
        mark = "tess-active-%d:" % self._scripts
        path = os.path.join(self.root, "active-%d.js" % self._scripts)
        with open(path, "w") as f:
            f.write('var c = workspace.activeClient;\nprint("%s" + (c ? c.caption : ""));\n'
                    % mark)
        plugin = "tessactive%d" % self._scripts
        call = ["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                "/Scripting", "--method"]
        self.run(call + ["org.kde.kwin.Scripting.loadScript", path, plugin], check=True,
                 stdout=subprocess.DEVNULL, timeout=10)
        try:
            self.run(call + ["org.kde.kwin.Scripting.start"], check=True,
                     stdout=subprocess.DEVNULL, timeout=10)

            def printed():
                with open(os.path.join(self.root, "kwin.log"), "rb") as f:
                    for line in f.read().decode(errors="replace").splitlines():
                        if mark in line:
                            return line.split(mark, 1)[1].strip().strip('"')
                return None
            return wait_until(printed, lambda v: v is not None, timeout=10,
                              what="KWin's answer to a script")
        finally:
            self.run(call + ["org.kde.kwin.Scripting.unloadScript", plugin],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def _has_name(self, name):
        r = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                      "string:" + name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                     timeout=10)
        return b"boolean true" in r.stdout

    def start(self):
        missing = [p for p in ("/usr/bin/kwin_wayland", "/usr/bin/Xwayland", PORTAL, PORTAL_KDE,
                               "/usr/bin/dbus-daemon", "/usr/bin/wl-paste")
                   if not os.access(p, os.X_OK)]
        if missing:
            raise AssertionError("no KDE desktop: %s missing (Debian packages: %s)"
                                 % (", ".join(missing), PACKAGES))
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        if os.getuid() == 0:
            os.chmod("/tmp/.X11-unix", 0o1777)
        t = self.tools
        self._grant("tess-kde-input", os.path.join(t, "kde_input"), "X-KDE-Wayland-Interfaces",
                    "org_kde_kwin_fake_input")
        self._grant("tess-kde-shot", os.path.join(t, "kwin_shot"),
                    "X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2")
        if self.grant:
            grant = os.environ.get("TESSARON_KDE_GRANT")
            if not grant or not os.path.exists(grant):
                raise AssertionError("TESSARON_KDE_GRANT must name the program's .desktop file "
                                     "the build makes (got %r)" % grant)
            shutil.copy(grant, self.apps)

        bus_conf = os.path.join(self.root, "session.conf")
        with open(bus_conf, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration '
                    '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>session</type><listen>unix:path=%s</listen>"
                    "<servicedir>%s</servicedir><policy context=\"default\">"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"
                    % (os.path.join(self.run_dir, "bus"), os.path.join(self.root, "services")))
        # Only the portal's services are known to the bus: its permission store, activated.
        shutil.copy("/usr/share/dbus-1/services/org.freedesktop.impl.portal.PermissionStore"
                    ".service", os.path.join(self.root, "services"))
        shutil.copy("/usr/share/xdg-desktop-portal/portals/kde.portal",
                    os.path.join(self.root, "portals"))
        self.spawn(["dbus-daemon", "--config-file=" + bus_conf, "--nofork", "--nopidfile"],
                   stdout=self._log("bus"), stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.exists(os.path.join(self.run_dir, "bus")), timeout=10,
                   what="the session bus")

        kwin = os.path.join(self.root, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)  # a copy carries no file capability
        lw, lh = self.logical
        self.kwin = self.spawn(
            [kwin, "--virtual", "--socket", "wayland-0", "--width", str(lw), "--height", str(lh),
             "--scale", "%g" % self.scale, "--output-count", str(self.outputs), "--xwayland",
             "--no-lockscreen", "--no-kactivities"],
            # The scripts' print() in kwin.log: active_caption() reads it there.
            env={"KWIN_COMPOSE": "O2", "QT_LOGGING_RULES": "kwin_scripting.debug=true"},
            stdout=self._log("kwin"), stderr=subprocess.STDOUT)

        def kwin_up():
            if self.kwin.poll() is not None:
                raise AssertionError("kwin_wayland exited (%d):\n%s"
                                     % (self.kwin.returncode, self.log_tail("kwin")))
            return (os.path.exists(os.path.join(self.run_dir, "wayland-0"))
                    and self._has_name("org.kde.KWin"))
        wait_until(kwin_up, timeout=30, interval=0.1, what="KWin on its socket and the bus")
        self.display = wait_until(self._xwayland_display, timeout=30, interval=0.1,
                                  what="KWin's Xwayland")
        # What the bus starts gets the desktop's environment; the portal, a Qt 5 program,
        # takes Wayland only when told.
        env = self.env()
        env["QT_QPA_PLATFORM"] = "wayland"
        self.run(["dbus-update-activation-environment"] +
                 ["%s=%s" % kv for kv in sorted(env.items()) if kv[0] != "PATH"], check=True,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.spawn([PORTAL_KDE], env={"QT_QPA_PLATFORM": "wayland"}, stdout=self._log("portal"),
                   stderr=subprocess.STDOUT)
        wait_until(lambda: self._has_name("org.freedesktop.impl.portal.desktop.kde"),
                   timeout=30, interval=0.1, what="xdg-desktop-portal-kde")
        self.spawn([PORTAL], stdout=self._log("portal"), stderr=subprocess.STDOUT)
        wait_until(lambda: self._has_name("org.freedesktop.portal.Desktop"), timeout=30,
                   interval=0.1, what="xdg-desktop-portal")

    def _xwayland_display(self):
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % name) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                if ppid != self.kwin.pid:
                    continue
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    args = f.read().decode(errors="replace").split("\0")
            except (OSError, ValueError, IndexError):
                continue
            if os.path.basename(args[0]) == "Xwayland":
                for a in args[1:]:
                    if a.startswith(":") and a[1:].isdigit():
                        return a
        return None

    def set_scale(self, output, scale):
        """Gives output `output` ("Virtual-1") another scale while KWin runs (kscreen-doctor,
        through KWin's output management): two outputs at different scales."""
        r = self.run(["kscreen-doctor", "output.%s.scale.%g" % (output, scale)],
                     env={"QT_QPA_PLATFORM": "wayland"}, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, timeout=30)
        if r.returncode != 0:
            raise AssertionError("kscreen-doctor: " + r.stdout.decode(errors="replace"))

    def point_on(self, origin, scale, screen):
        """From now on move() and the clicks take device pixels of the output whose top-left
        corner is at logical `origin` at `scale`, and screenshot() shows output `screen`."""
        self.pointer_origin, self.pointer_scale, self.shot_screen = origin, scale, screen

    # -- primitives ---------------------------------------------------------------------
    def input(self, *commands):
        r = self.run([os.path.join(self.tools, "kde_input")] + [str(c) for c in commands],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        if r.returncode != 0:
            raise AssertionError("kde_input %s: %s" % (" ".join(map(str, commands)),
                                                      r.stdout.decode(errors="replace")))

    def logical_of(self, x, y):
        """The whole logical position whose device pixel is (x, y); AssertionError for a
        pixel no fake pointer position reaches."""
        out = []
        for v, o in zip((x, y), self.pointer_origin):
            if not reachable(v, self.pointer_scale):
                raise AssertionError("device pixel %d cannot be pointed at on scale %g"
                                     % (v, self.pointer_scale))
            out.append(o + math.ceil(v / self.pointer_scale - 1e-9))
        return out

    def move(self, x, y):
        self.input("move", *self.logical_of(x, y))

    def down(self, button=1):
        self.input("down", button)

    def up(self, button=1):
        self.input("up", button)

    def hover(self, x, y):
        lx, ly = self.logical_of(x, y)
        self.input("move", lx + 3, ly, "sleep", 30, "move", lx, ly)

    def click(self, x, y, button=1):
        lx, ly = self.logical_of(x, y)
        self.input("move", lx + 2, ly, "sleep", 30, "move", lx, ly, "sleep", 50, "down",
                   button, "sleep", 40, "up", button)

    def drag(self, x0, y0, x1, y1, steps=8):
        (a, b), (c, d) = self.logical_of(x0, y0), self.logical_of(x1, y1)
        cmds = ["move", a + 2, b, "sleep", 30, "move", a, b, "sleep", 50, "down", "sleep", 50]
        for i in range(1, steps + 1):
            cmds += ["move", a + (c - a) * i / steps, b + (d - b) * i / steps, "sleep", 20]
        self.input(*(cmds + ["sleep", 50, "up"]))

    def device_width(self):
        return self.size[0]

    def key(self, *keys):
        cmds = []
        for k in keys:
            cmds += ["key", k]
        self.input(*cmds)

    def keydown(self, k):
        self.input("keydown", k)

    def keyup(self, k):
        self.input("keyup", k)

    def type_text(self, text):
        self.input("type", text)

    def clipboard(self):
        # KWin tells a data-control client nothing while there is no selection: wl-paste
        # then waits, and is stopped at its limit.
        try:
            r = self.run(["wl-paste", "-n"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def _own_clipboard(self, text):
        self.spawn(["wl-copy", "--foreground", "--", text], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

    def screenshot(self, screen=None):
        """The workspace (or output `screen`, by default point_on's) through ScreenShot2, in
        device pixels, without the pointer."""
        from PIL import Image
        screen = screen or self.shot_screen
        path = os.path.join(self.work, "shot-%d.ppm" % time.monotonic_ns())
        # While KWin applies a new scale (set_scale()) its screenshot effect goes and comes
        # back, as the two answers show: a read asked meanwhile is cancelled ("Screenshot
        # got cancelled", the old effect going) or finds no ScreenShot2 object at all (the
        # new one not there yet). Both were seen in full runs on the first read after
        # set_scale(); the read is asked again until KWin is through, for a few seconds.
        reloading = (b"ScreenShot2.Error.Cancelled",
                     b"No such object path '/org/kde/KWin/ScreenShot2'")
        deadline = time.monotonic() + 10
        while True:
            r = self.run([os.path.join(self.tools, "kwin_shot"), path] +
                         ([screen] if screen else []),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
            if r.returncode == 0 or not any(m in r.stdout for m in reloading) or \
                    time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if r.returncode != 0:
            raise AssertionError("kwin_shot: " + r.stdout.decode(errors="replace"))
        img = Image.open(path)
        img.load()
        os.unlink(path)
        return img.convert("RGB")

    def show_picture(self, picture, scale=None, logical_height=None):
        """A maximised window showing `picture` (a PIL image) one pixel per device pixel,
        on the output KWin puts a new window on (the pointer's), of `scale` and
        `logical_height` (by default the first output's); returns (process, (x, y)), the
        picture's top-left device pixel on that output."""
        scale = scale or self.scale
        path = os.path.join(self.work, "picture-%d.ppm" % time.monotonic_ns())
        picture.save(path)
        p = self.spawn([os.path.join(self.tools, "kde_picture"), "%g" % scale, path],
                       stdout=subprocess.PIPE, text=True)
        line = p.stdout.readline().split()
        if len(line) != 4 or line[0] != "shown":
            raise AssertionError("kde_picture showed nothing: %r" % line)
        lw, lh = (int(v) for v in line[3].split("x"))
        # Maximised: the full width, below whatever reserves the top.
        origin = (0, round(((logical_height or self.logical[1]) - lh) * scale))
        at = (origin[0] + 5, origin[1] + 5)
        colour = picture.getpixel((5, 5))
        wait_until(lambda: self.screenshot().getpixel(at), lambda c: c == colour, timeout=10,
                   what="the picture on the screen")
        return p, origin

    def close(self):
        if self._closed:
            return
        self._closed = True
        self.forget()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            if p.stdout:
                p.stdout.close()
        # What the bus or KWin started (the permission store, Xwayland): by the marker.
        mark = self.marker.encode()
        for _ in range(2):
            for pid in harness.pids_with_environ(mark):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.2)
        self.procs = []
        shutil.rmtree(self.root, ignore_errors=True)
