"""A screenshot portal that answers as told, for the reader's error paths.

    fake_portal.py MODE [FILE]

MODE: "refuse" (Response 1), "fail" (Response 2), "file" (Response 0 with FILE's URI;
FILE is written first with bytes that are no image), "no-screenshot" (owns the portal's
name but offers no Screenshot interface). Prints "ready" once it owns the name."""

import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.Screenshot"


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, path):
        super().__init__(bus, PATH)
        self.bus, self.mode, self.path = bus, mode, path

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface != IFACE or self.mode == "no-screenshot":
            raise dbus.exceptions.DBusException("no such interface",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(2, variant_level=1)

    @dbus.service.method(IFACE, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        handle = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                       options["handle_token"])
        code, results = {"refuse": (1, {}), "fail": (2, {})}.get(self.mode, (0, None))
        if results is None:
            with open(self.path, "wb") as f:
                f.write(b"not a picture\n")
            results = {"uri": "file://" + self.path}

        def answer():
            msg = dbus.lowlevel.SignalMessage(handle, "org.freedesktop.portal.Request",
                                              "Response")
            msg.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            self.bus.send_message(msg)
            return False

        GLib.timeout_add(20, answer)  # after the method's reply, as a portal does
        return dbus.ObjectPath(handle)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    mode = sys.argv[1]
    portal = Portal(bus, mode, sys.argv[2] if len(sys.argv) > 2 else "")  # noqa: F841
    bus.request_name(NAME)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
