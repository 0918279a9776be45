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
activation), as in a desktop session."""

import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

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


class Desktop:
    def __init__(self, width=1920, height=1080, scale=1):
        self.width, self.height, self.scale = width, height, scale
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
        self.procs = []
        self.wayland_display = None
        self.bus = None  # the session bus's dbus-daemon, when started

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

    def start(self, wallpaper=None, portal=False):
        """Starts sway; wallpaper, a PIL image, is written and shown with swaybg; with
        portal, a session bus with the screenshot portal too (start_session_bus)."""
        for tool in ("sway", "swaymsg", "setpriv") + (("swaybg",) if wallpaper else ()):
            if not shutil.which(tool, path=PATH):
                raise unittest.SkipTest("no Wayland desktop: %s is not installed" % tool)
        lines = ["output HEADLESS-1 mode %dx%d scale %d" % (self.width * self.scale,
                                                            self.height * self.scale,
                                                            self.scale),
                 "seat * hide_cursor 100", "default_border none", "focus_follows_mouse no"]
        if wallpaper is not None:
            path = os.path.join(self.work, "wallpaper.png")
            wallpaper.save(path)
            os.chmod(path, 0o644)
            lines.append("output * bg %s fill" % path)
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
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.procs[0].poll() is not None:
                raise unittest.SkipTest("no Wayland desktop: sway exited (%s)" % self._log_tail())
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            if names and os.path.exists(self.sock):
                self.wayland_display = names[0]
                if self.run(["swaymsg", "-t", "get_version"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0:
                    break
            time.sleep(0.05)
        else:
            raise unittest.SkipTest("no Wayland desktop: sway did not answer in 10 s")
        if portal:
            self.start_session_bus()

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
        # Now and then (3 of some 70 starts here) xdg-desktop-portal hangs once its wlr
        # backend is up and never takes its name; the bus gives up after 25 s. A fresh bus
        # and PipeWire then start it normally.
        for attempt in range(3):
            self._start_bus(["dbus-daemon", "--session"])
            log = open(os.path.join(self.root, "pipewire.log"), "wb")
            pw = self.spawn(["pipewire"], stdout=log, stderr=subprocess.STDOUT)
            log.close()
            deadline = time.monotonic() + 10
            while not os.path.exists(os.path.join(self.runtime, "pipewire-0")):
                if pw.poll() is not None or time.monotonic() > deadline:
                    raise unittest.SkipTest("no screenshot portal: PipeWire did not start")
                time.sleep(0.02)
            if self.run(["gdbus", "call", "--session", "--timeout", "10", "--dest",
                         "org.freedesktop.portal.Desktop", "--object-path",
                         "/org/freedesktop/portal/desktop", "--method",
                         "org.freedesktop.DBus.Properties.Get",
                         "org.freedesktop.portal.Screenshot", "version"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        timeout=30).returncode == 0:
                return
            failed = self.bus_log_tail()
            self._stop_bus_services()
            for p in (pw, self.bus):
                p.terminate()
                p.wait()
                self.procs.remove(p)
            self.bus.stdout.close()
            self.bus = None
            for name in ("bus", "pipewire-0", "pipewire-0.lock"):
                if os.path.exists(os.path.join(self.runtime, name)):
                    os.unlink(os.path.join(self.runtime, name))
        raise AssertionError("the screenshot portal did not come up in 3 tries; the bus "
                             "said:\n" + failed)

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
        ours = {p.pid for p in self.procs}
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) in ours:
                continue
            try:
                with open("/proc/%s/environ" % name, "rb") as f:
                    # The daemon adds its ",guid=..." to the address it gives.
                    if any(v == mark or v.startswith(mark + b",")
                           for v in f.read().split(b"\0")):
                        found.append(int(name))
            except OSError:
                continue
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
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            img = self.grim()
            if img.getpixel((0, 0)) == expected_rgb:
                return img
            time.sleep(0.1)
        raise AssertionError("the wallpaper did not appear")

    def grim(self):
        from PIL import Image
        path = os.path.join(self.work, "grim-%d.ppm" % time.monotonic_ns())
        self.run(["grim", "-t", "ppm", path], check=True)
        img = Image.open(path)
        img.load()
        os.unlink(path)
        return img.convert("RGB")

    def _log_tail(self):
        try:
            with open(os.path.join(self.root, "sway.log"), "rb") as f:
                lines = f.read().decode(errors="replace").strip().splitlines()
            return lines[-1] if lines else "no output"
        except OSError:
            return "no log"

    def close(self):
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
