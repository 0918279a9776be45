"""The Windows build of the program under Wine, on a private X desktop (xenv.Desktop:
Xvfb + openbox): a fresh Wine prefix per desktop, its wineserver stopped in close(), and
winprobe.exe (tests/windows/winprobe.cpp), a small Windows program that reports what a
Windows program sees (work area, appbars, clipboard, window rectangles, DPI).

    desk = WineDesktop(dpi=96)
    self.addCleanup(desk.close)
    desk.start()                      # Xvfb + openbox + wineboot (and the DPI)
    desk.start_app()                  # TESSARON_WIN_DEPLOY/tessaron.exe, waits for FormMain
    desk.probe("workarea")            # "workarea 0 0 1920 1080"

Wine's X11 driver keeps the Windows window's title as the X window's name, so the Linux
tests' lookups by title ("FormMain", "Setting", "Save As") work unchanged. Input, waiting
and the clipboard are xenv's (harness.Desktop's), with keys and typing slowed down for
Wine; where the controls are, tessaron.exe --describe-layout says.
"""

import os
import shutil
import subprocess
import time

import harness
import xenv

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PROBE_SOURCE = os.path.join(ROOT, "tests", "windows", "winprobe.cpp")
MINGW_CXX = "x86_64-w64-mingw32-g++-posix"


def find_wine():
    """(wine64, wineserver): Debian installs them off the PATH, in /usr/lib/wine."""
    for cand in (os.environ.get("WINE"), "/usr/lib/wine/wine64", shutil.which("wine64")):
        if cand and os.access(cand, os.X_OK):
            server = os.path.join(os.path.dirname(cand), "wineserver")
            if not os.access(server, os.X_OK):
                server = shutil.which("wineserver")
            if server:
                return cand, server
    raise xenv.HarnessError("wine64 not found (Debian package wine64: /usr/lib/wine/wine64)")


def deploy_folder():
    path = os.environ.get("TESSARON_WIN_DEPLOY")
    exe = os.path.join(path or "", "tessaron.exe")
    if not path or not os.path.isfile(exe):
        raise xenv.HarnessError(
            "TESSARON_WIN_DEPLOY must name the deployed Windows build, the folder that holds "
            "tessaron.exe (scripts/windows-build --no-tests makes build-windows/deploy); got %r"
            % path)
    return os.path.abspath(path)


def build_probe(out_dir):
    """Compiles winprobe.exe into out_dir (a few seconds); returns its path."""
    if not shutil.which(MINGW_CXX):
        raise xenv.HarnessError("%s not found (Debian package g++-mingw-w64-x86-64-posix)"
                                % MINGW_CXX)
    exe = os.path.join(out_dir, "winprobe.exe")
    r = subprocess.run([MINGW_CXX, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Wpedantic",
                        "-Werror", PROBE_SOURCE, "-o", exe, "-static", "-lshell32",
                        "-luser32", "-lgdi32"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=180)
    if r.returncode != 0:
        raise xenv.HarnessError("winprobe.cpp did not compile:\n" + r.stdout.decode())
    return exe


def z_path(path):
    """A Linux path as the Windows program names it: Wine's Z: drive is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineDesktop(xenv.Desktop):
    def __init__(self, dpi=96, **kw):
        # Checked first: a desktop made is a folder to remove.
        self.wine, self.wineserver = find_wine()
        self.deploy = deploy_folder()
        super().__init__(**kw)
        self.dpi = dpi
        self.prefix = os.path.join(self.tmp, "wineprefix")
        self.probe_exe = None

    def env(self):
        env = super().env()
        env.update(WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                   # No Mono or Gecko installer dialogs (they would want the network).
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        return env

    def wine_run(self, *argv, timeout=60, check=True):
        """Runs a Windows program to its end; returns its stdout as text, CRs kept."""
        r = subprocess.run([self.wine] + list(argv), env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           cwd=self.folder("home"))
        if check and r.returncode != 0:
            raise xenv.HarnessError("wine64 %s: status %d: %s" % (
                " ".join(argv), r.returncode, r.stderr.decode(errors="replace")[-2000:]))
        return r.stdout.decode(errors="replace")

    def start(self):
        super().start()
        # The prefix is made before anything else uses it: a Windows program started in an
        # empty prefix makes it itself, and its first window waits ~10 s for that.
        out = self.wine_run("wineboot", "-i", timeout=180, check=False)
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise xenv.HarnessError("wineboot made no prefix: " + out)
        self.probe_exe = build_probe(self.tmp)
        if self.dpi != 96:
            self.set_dpi(self.dpi)

    def set_dpi(self, dpi):
        r"""Wine 8 takes its screen's DPI from LogPixels in HKCU\Control Panel\Desktop (or,
        without it, in HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts),
        read as each process starts: no restart needed."""
        self.wine_run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                      "REG_DWORD", "/d", str(dpi), "/f")
        got = self.probe("dpi").split()
        if got[:2] != ["dpi", str(dpi)]:
            raise xenv.HarnessError("Wine did not take LogPixels %d: the probe says %r"
                                    % (dpi, " ".join(got)))

    def stop_wineserver(self):
        subprocess.run([self.wineserver, "-k"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run([self.wineserver, "-w"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def probe(self, *args, timeout=60):
        """winprobe.exe's answer, one or more lines with the CRs Wine's console adds gone."""
        return self.wine_run(self.probe_exe, *args, timeout=timeout).replace("\r\n", "\n")

    def probe_rect(self, *args):
        """The four numbers after the first word of winprobe's first line."""
        words = self.probe(*args).split("\n")[0].split()
        return tuple(int(n) for n in words[1:5])

    def start_probe_window(self):
        """winprobe maximized-window, left running; its output lines go to a log."""
        return self._spawn("probe-window", [self.wine, self.probe_exe, "maximized-window"],
                           env=self.env(), cwd=self.folder("home"))

    @property
    def layout(self):
        """The Windows build's own account of its controls, asked once (after start())."""
        return harness.program_layout([self.wine, os.path.join(self.deploy, "tessaron.exe"),
                                       "--describe-layout"], env=self.env(), timeout=120)

    def process(self, name):
        """The Popen of what _spawn started under that name (the last one)."""
        return next(p for n, p in reversed(self._procs) if n == name)

    def start_app(self, extra_env=None, args=()):
        env = self.env()
        env.update(extra_env or {})
        exe = os.path.join(self.deploy, "tessaron.exe")
        self.app = self._spawn("app", [self.wine, exe] + list(args), env=env,
                               cwd=self.folder("home"))
        # The first program of a prefix starts Wine's explorer and services: give it time.
        wid = self.window("FormMain", timeout=60)
        if wid is None:
            raise xenv.HarnessError("no FormMain window appeared under Wine; output:\n"
                                    + self.log("app")[-3000:])
        return wid

    # Wine reads the keyboard's state from the X server a moment after each event: under load
    # a modifier pressed and let go within one xdotool call was seen lost (Ctrl+A typed an
    # "A"), and characters typed 20 ms apart were lost too. Modifiers are held across the
    # key, and text is typed slower.
    def key(self, *keys):
        for k in keys:
            *mods, last = k.split("+")
            if not mods:
                super().key(k)
                continue
            for m in mods:
                self.keydown(m)
            time.sleep(0.1)
            super().key(last)
            time.sleep(0.1)
            for m in reversed(mods):
                self.keyup(m)

    def type_text(self, text):
        self.x("xdotool", "type", "--delay", "80", text, timeout=120)

    def close(self):
        if self._closed:
            return
        try:
            if os.path.isdir(self.prefix):
                self.stop_wineserver()
        except (OSError, subprocess.TimeoutExpired):
            pass
        super().close()
