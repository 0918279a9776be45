// The lab's probe (GNOME Shell 43/44, legacy imports).
//
// A headless GNOME Shell has no input devices and no tool outside it can move its pointer,
// press its keys, list its windows with their stacking layers or read its clipboard. This
// extension does those things from inside the shell, for scripts outside: it owns
// io.github.tessaron.GnomeLab on the session bus and answers one method,
//   Eval(s code) -> (b ok, s json)
// which evaluates `code` here and returns JSON.stringify of its value (or the error and its
// stack when ok is false). The functions under `lab` below are what gt.py calls.
//
// It runs any code it is sent: it is test machinery, for a throw-away session only.
/* exported init */
const { Clutter, Gio, GLib, Meta, St } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'io.github.tessaron.GnomeLab';
const OBJECT_PATH = '/io/github/tessaron/GnomeLab';
const IFACE = `<node><interface name="${BUS_NAME}">
  <method name="Eval">
    <arg type="s" direction="in" name="code"/>
    <arg type="b" direction="out" name="ok"/>
    <arg type="s" direction="out" name="json"/>
  </method>
</interface></node>`;

// Meta.StackLayer values by number, for readable window lists (NORMAL, TOP, DOCK, ...).
const LAYER_NAMES = {};
for (const [name, value] of Object.entries(Meta.StackLayer))
    LAYER_NAMES[value] = name;

function metaWindows() {
    // Bottom to top, as the compositor stacks them.
    return global.display.sort_windows_by_stacking(
        global.get_window_actors().map(a => a.meta_window));
}

// Functions reachable from Eval as `lab.NAME(...)`.
var lab = {
    _pointer: null,
    _keyboard: null,
    clip: null,

    // Virtual devices, made on first use, kept for the shell's life.
    _devices() {
        if (!this._pointer) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
            this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        }
    },
    move(x, y) {
        this._devices();
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
        return true;
    },
    button(b, down) {
        this._devices();
        this._pointer.notify_button(GLib.get_monotonic_time(), b,
            down ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
        return true;
    },
    // A key by its Clutter keyval name: 'Alt_L', 'c', 'Escape', 'Return', 'F1', ...
    key(name, down) {
        const keyval = Clutter[`KEY_${name}`];
        if (keyval === undefined)
            throw new Error(`no keyval named ${name}`);
        this._devices();
        this._keyboard.notify_keyval(GLib.get_monotonic_time(), keyval,
            down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
        return true;
    },
    pointer() {
        return global.get_pointer().slice(0, 2);
    },

    windows() {
        return metaWindows().map(w => {
            const f = w.get_frame_rect(), b = w.get_buffer_rect();
            const a = w.get_compositor_private();
            return {
                id: String(w.get_id()),
                title: w.get_title(),
                wm_class: w.get_wm_class(),
                pid: w.get_pid(),
                client: w.get_client_type() === Meta.WindowClientType.WAYLAND ? 'wayland' : 'x11',
                type: w.get_window_type(),
                layer: LAYER_NAMES[w.get_layer()] || w.get_layer(),
                above: w.is_above(),
                focus: w.has_focus(),
                minimized: w.minimized,
                maximized: w.get_maximized() === Meta.MaximizeFlags.BOTH,
                fullscreen: w.is_fullscreen(),
                decorated: w.decorated,
                showing: w.showing_on_its_workspace() && !!a && a.visible,
                frame: [f.x, f.y, f.width, f.height],
                buffer: [b.x, b.y, b.width, b.height],
            };
        });
    },
    _window(id) {
        const w = metaWindows().find(m => String(m.get_id()) === String(id));
        if (!w)
            throw new Error(`no window ${id}`);
        return w;
    },
    maximize(id) {
        this._window(id).maximize(Meta.MaximizeFlags.BOTH);
        return true;
    },
    moveFrame(id, x, y) {
        this._window(id).move_frame(true, x, y);
        return true;
    },
    unmaximize(id) {
        this._window(id).unmaximize(Meta.MaximizeFlags.BOTH);
        return true;
    },
    // What a click in the task switcher does: raise and focus.
    activate(id) {
        Main.activateWindow(this._window(id));
        return true;
    },
    close(id) {
        this._window(id).delete(global.get_current_time());
        return true;
    },
    // The window's own pixels as its client drew them (not what covers it), as a PNG of its
    // buffer rectangle. Returns [width, height].
    windowImage(id, path) {
        const actor = this._window(id).get_compositor_private();
        const surface = actor.get_image(null);
        if (!surface)
            throw new Error(`window ${id} has no image`);
        surface.writeToPNG(path);
        return [surface.getWidth(), surface.getHeight()];
    },

    // The clipboard is read asynchronously: readClipboard(), then poll lab.clip ([text]).
    readClipboard() {
        this.clip = null;
        St.Clipboard.get_default().get_text(St.ClipboardType.CLIPBOARD,
            (c, text) => {
                this.clip = [text];
            });
        return true;
    },
    setClipboard(text) {
        St.Clipboard.get_default().set_text(St.ClipboardType.CLIPBOARD, text);
        return true;
    },

    hideOverview() {
        Main.overview.hide();
        return true;
    },
    dropNotifications() {
        Main.messageTray.getSources().forEach(s => s.destroy());
        return true;
    },
    workArea() {
        const r = global.workspace_manager.get_active_workspace()
            .get_work_area_for_monitor(global.display.get_primary_monitor());
        return [r.x, r.y, r.width, r.height];
    },
    state() {
        const box = Main.layoutManager.panelBox;
        return {
            startingUp: Main.layoutManager._startingUp,
            overview: Main.overview.visible || Main.overview.animationInProgress,
            modal: Main.modalCount,
            panel: box.visible ? [box.x, box.y, box.width, box.height] : null,
            monitors: Main.layoutManager.monitors.map(m => [m.x, m.y, m.width, m.height, m.geometry_scale]),
            display: GLib.getenv('DISPLAY'),
            xauthority: GLib.getenv('XAUTHORITY'),
        };
    },
};

class Probe {
    Eval(code) {
        try {
            // A direct eval: `lab`, `Main` and the imports above are in scope.
            const value = eval(code);  // eslint-disable-line no-eval
            const json = JSON.stringify(value);
            return [true, json === undefined ? '' : json];
        } catch (e) {
            return [false, `${e}\n${e.stack}`];
        }
    }
}

class Extension {
    enable() {
        // The virtual pointer and keyboard, made once the shell runs the extension.
        lab._devices();
        this._object = Gio.DBusExportedObject.wrapJSObject(IFACE, new Probe());
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }
    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }
}

function init() {
    return new Extension();
}
