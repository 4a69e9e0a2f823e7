#!/usr/bin/python3
"""SealBook as a screen reader and a keyboard-only user meet it.

The real program runs on Xvfb with accessibility on, inside a private D-Bus session that also
carries the desktop's accessibility bus (AT-SPI). The test reads the program's tree over that bus,
as a screen reader does, and drives it with real key events (xdotool, through the X server's test
extension), reading where the focus is from the bus after every step.

Usage (ctest runs it so):
    dbus-run-session -- /usr/bin/python3 accessibility_test.py PROGRAM_DIR SEALBOOK_NOTES

Needs Debian's python3-gi and gir1.2-atspi-2.0, at-spi2-core, dbus, xvfb and xdotool.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# ---- Harness: X server, program folder, keys, bounded waits ------------------------------------
# Kept apart from the checks below, so that a shared end-to-end helper can take its place.

WAIT_SECONDS = 20


class Failure(Exception):
    pass


def wait_for(what, condition, seconds=WAIT_SECONDS):
    """Polls condition until it returns something true; fails naming what was awaited."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        pump_events(0.05)


def pump_events(seconds):
    """Lets AT-SPI events arrive while time passes."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            break
        time.sleep(0.02)


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Program:
    """The real sealbook in a fresh program folder."""

    def __init__(self, program_dir, notes_tool):
        self.folder = tempfile.mkdtemp(prefix="sealbook-a11y-")
        for name in ("sealbook", "InfoApp.rtf"):
            shutil.copy2(os.path.join(program_dir, name), self.folder)
        self.notes_tool = notes_tool
        self.process = None

    def write_settings(self, groups, values):
        marker = "fG4\u00a3$%r"
        lines = list(groups) + [marker] + [str(v) for v in values]
        with open(self.path("DatiSys.dat"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))

    def settings_values(self):
        with open(self.path("DatiSys.dat"), "rb") as f:
            lines = f.read().decode("cp1252").split("\r\n")
        return [int(v) for v in lines[lines.index("fG4\u00a3$%r") + 1:] if v]

    def write_notes(self, group, password, lines):
        name = "Vuvuzir.dat" if group == 0 else "Vuvuzir%d.dat" % group
        password_file = self.path(".password")
        with open(password_file, "w", encoding="utf-8") as f:
            f.write(password + "\n")
        subprocess.run([self.notes_tool, "encode", "--password-file", password_file,
                        self.path(name)], input="\n".join(lines).encode(), check=True)
        os.remove(password_file)

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, display):
        env = dict(os.environ)
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LC_ALL="C.UTF-8")
        env.pop("QT_ACCESSIBILITY", None)
        self.log = open(self.path(".log"), "wb")
        self.process = subprocess.Popen([self.path("sealbook")], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def wait_exit(self, seconds=WAIT_SECONDS):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class Keyboard:
    """Real key events through the X server, to whichever window has the keyboard focus."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()

    def press(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            pump_events(0.15)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)
        pump_events(0.15)

    def focus_window(self, title_pattern):
        """What a user's first click on the window (or the window manager) does: give it focus."""
        window = wait_for("a window named " + title_pattern, lambda: self.xdotool(
            "search", "--onlyvisible", "--name", title_pattern).split())[0]
        self.xdotool("windowfocus", "--sync", window)


# ---- The tree as a screen reader reads it -------------------------------------------------------

def role(acc):
    return acc.get_role_name()


def states(acc):
    return {s.value_nick for s in acc.get_state_set().get_states()}


def actions(acc):
    action = acc.get_action_iface()
    if action is None:
        return {}
    return {action.get_action_name(i): action.get_key_binding(i)
            for i in range(action.get_n_actions())}


def descendants(acc):
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "sealbook":
            app.set_cache_mask(Atspi.Cache.NONE)  # every answer fresh from the program
            return app
    return None


def windows(app):
    return [app.get_child_at_index(i) for i in range(app.get_child_count())]


def window_named(app, prefix):
    for w in windows(app):
        if w is not None and w.get_name().startswith(prefix) and "showing" in states(w):
            return w
    return None


def find(root, role_name, name):
    for acc in descendants(root):
        if role(acc) == role_name and acc.get_name() == name:
            return acc
    raise Failure("no %s named %r" % (role_name, name))


def focused(app):
    for w in windows(app):
        if w is None or "active" not in states(w):
            continue
        for acc in descendants(w):
            if "focused" in states(acc):
                return acc
    return None


def describe(acc):
    return "nothing" if acc is None else "%s %r" % (role(acc), acc.get_name())


def wait_focus(app, role_name, name):
    def on_it():
        acc = focused(app)
        return acc if acc is not None and role(acc) == role_name and acc.get_name() == name else None
    try:
        return wait_for("the focus on %s %r" % (role_name, name), on_it, 10)
    except Failure as e:
        raise Failure("%s; it is on %s" % (e, describe(focused(app))))


def text_of(acc):
    text = acc.get_text_iface()
    return text.get_text(0, text.get_character_count())


def check(condition, message):
    if not condition:
        raise Failure(message)


# What each kind of control must be, by the name it carries.
EXPECTED_ROLES = {
    "Inserire password": "password text",
    "Leggi": "push button", "Salva": "push button", "Trova": "push button",
    "Successivo": "push button", "Chiudi": "push button",
    "Copia negli appunti": "push button", "Personalizza": "push button",
    "Informazioni": "push button",
    "Auto": "check box",
    "Personali": "radio button", "Lavoro": "radio button", "Casa": "radio button",
    "Hobby": "radio button",
    "Mostra password": "link", "zoom +": "link", "zoom -": "link",
}

# Roles that name what an interactive control is; a filler or a bare panel that can be focused
# or pressed would tell a screen reader nothing.
CONTROL_ROLES = {"push button", "check box", "radio button", "password text", "text", "link",
                 "menu item", "page tab", "page tab list", "spin button", "label", "scroll bar",
                 "menu", "menu bar"}


def check_tree(window):
    checked = 0
    for acc in descendants(window):
        acts = set(actions(acc)) - {"SetFocus"}
        interactive = "focusable" in states(acc) or acts
        # Hidden controls are checked when they show (the window tests check them all).
        if (not interactive or "visible" not in states(acc) or
                role(acc) in ("scroll bar", "popup menu", "separator")):
            continue
        checked += 1
        check(role(acc) in CONTROL_ROLES, "%s has no role of a control" % describe(acc))
        check(acc.get_name().strip() != "", "an unnamed %s in %r" % (role(acc), window.get_name()))
        expected = EXPECTED_ROLES.get(acc.get_name())
        if expected and role(acc) not in (expected, "menu item"):
            raise Failure("%s should be a %s" % (describe(acc), expected))
    return checked


# ---- The checks ---------------------------------------------------------------------------------

PASSWORD = "segreto"
CASA_NOTES = ["Appunti di casa", "Chiamare l'idraulico"]
# AutoClose on with a long delay (the countdown is shown), no information window at start-up.
SETTINGS = [1, 900, 40, 40, 700, 550, 0, 8, 0]
GROUPS = ["Personali", "Lavoro", "Casa", "Hobby"]


def run(program_dir, notes_tool):
    # The accessibility bus first, so that the program finds it when it starts.
    check(Atspi.get_desktop(0) is not None, "no accessibility bus")
    descriptions = []

    def on_description(event):
        # The event names the object; its description is read as a screen reader reads it.
        descriptions.append((event.source.get_name(), event.source.get_description()))

    listener = Atspi.EventListener.new(on_description)
    listener.register("object:property-change:accessible-description")

    x = XServer()
    program = Program(program_dir, notes_tool)
    try:
        program.write_settings(GROUPS, SETTINGS)
        program.write_notes(0, PASSWORD, ["Appunti personali"])
        program.write_notes(2, PASSWORD, CASA_NOTES)
        program.start(x.display)
        keys = Keyboard(x.display)

        app = wait_for("the program on the accessibility bus", find_app)
        main = wait_for("the main window", lambda: window_named(app, "SealBook"))
        keys.focus_window("^SealBook")

        # Roles and names.
        check(role(main) == "frame", "the main window is a %s, not a frame" % role(main))
        count = check_tree(main)
        check(count >= 15, "only %d controls in the main window" % count)
        field = wait_focus(app, "password text", "Inserire password")
        menu_leggi = find(main, "menu item", "Leggi")
        check(actions(menu_leggi).get("Press") == "F2",
              "the menu item Leggi binds %r" % actions(menu_leggi))
        countdown = find(main, "label", "Secondi prima della chiusura")
        value = countdown.get_value_iface()
        wait_for("the countdown to count", lambda: value.get_current_value() < 0)
        first = value.get_current_value()
        wait_for("the next second", lambda: value.get_current_value() != first, 5)
        check(countdown.get_name() == "Secondi prima della chiusura", "the countdown renamed")

        # A wrong password: the notice is told on the field that has the focus.
        keys.type("sbagliata")
        keys.press("Return")
        wait_for("the notice on the password field",
                 lambda: "Password non corretta" in field.get_description())
        wait_focus(app, "password text", "Inserire password")
        notices = lambda: [d for n, d in descriptions
                           if n == "Inserire password" and "Password non corretta" in d]
        wait_for("the description event", notices)
        pump_events(0.5)
        check(len(notices()) == 1, "%d notices for one wrong password" % len(notices()))
        # The same mistake again is told again, once.
        keys.press("Return")
        wait_for("the second notice", lambda: len(notices()) == 2)
        pump_events(0.5)
        check(len(notices()) == 2, "%d notices for two wrong passwords" % len(notices()))
        check(PASSWORD not in text_of(field) and "sbagliata" not in text_of(field),
              "the password field shows its text")

        # The third group with the arrow keys, read at once with the typed password.
        keys.press("ctrl+a", "BackSpace")
        keys.type(PASSWORD)
        keys.press("shift+Tab")
        wait_focus(app, "radio button", "Personali")
        keys.press("Right")  # Lavoro: no notes yet, an empty editor takes the focus
        editor = wait_focus(app, "text", " Lavoro ")
        keys.press("Tab")
        wait_focus(app, "radio button", "Lavoro")
        keys.press("Right")
        editor = wait_focus(app, "text", " Casa ")
        check("checked" in states(find(main, "radio button", "Casa")), "Casa is not selected")
        count = check_tree(main)
        check(count >= 20, "only %d controls in the main window after a read" % count)
        check(text_of(editor).replace("\r", "").split("\n")[:2] == CASA_NOTES,
              "the editor holds %r" % text_of(editor))
        check("Password non corretta" not in field.get_description(),
              "the notice stayed after a good read")

        # The password prompt again, from the keyboard: the link's key, focus unmoved.
        show = find(main, "link", "Mostra password")
        check(actions(show).get("Press") == "Alt+M", "Mostra password binds %r" % actions(show))
        check("showing" not in states(field), "the password field is still shown")
        keys.press("alt+m")
        wait_for("the password field again", lambda: "showing" in states(field))
        check("showing" not in states(show), "the link stayed")
        wait_focus(app, "text", " Casa ")

        # The settings dialog's font size, through its zoom keys.
        for _ in range(20):
            if describe(focused(app)) == "push button 'Personalizza'":
                break
            keys.press("Tab")
        wait_focus(app, "push button", "Personalizza")
        keys.press("space")
        dialog = wait_for("the settings dialog", lambda: window_named(app, "Personalizza"))
        check(role(dialog) == "dialog", "the settings dialog is a %s" % role(dialog))
        check("modal" in states(dialog), "the settings dialog is not modal")
        check(check_tree(dialog) >= 7, "too few controls in the settings dialog")
        zoom = find(dialog, "link", "zoom +")
        check(actions(zoom).get("Press") == "F6", "zoom + binds %r" % actions(zoom))
        keys.press("F6", "F6", "F6", "F5")
        for _ in range(12):
            if describe(focused(app)) == "push button 'Salva'":
                break
            keys.press("Tab")
        wait_focus(app, "push button", "Salva")
        keys.press("space")
        wait_for("the dialog to close", lambda: window_named(app, "Personalizza") is None)
        wait_for("the font size saved", lambda: program.settings_values()[7] == 10)

        # The information window: Tab stays in the text, the caret reads it, Ctrl+Tab leaves.
        keys.focus_window("^SealBook")
        keys.press("F1")
        info = wait_for("the information window", lambda: window_named(app, "Informazioni"))
        check(role(info) == "dialog", "the information window is a %s" % role(info))
        check(check_tree(info) >= 2, "too few controls in the information window")
        for _ in range(4):
            if describe(focused(app)).startswith("label 'Informazioni sul programma'"):
                break
            keys.press("Tab")
        view = wait_focus(app, "label", "Informazioni sul programma")
        keys.press("Tab", "Tab")
        wait_focus(app, "label", "Informazioni sul programma")
        caret = view.get_text_iface().get_caret_offset()
        keys.press("Down", "Down")
        wait_for("the caret to move", lambda: view.get_text_iface().get_caret_offset() > caret)
        keys.press("ctrl+Tab")
        close = wait_focus(app, "push button", "Chiudi")
        keys.press("space")
        wait_for("the information window to close",
                 lambda: window_named(app, "Informazioni") is None)

        # Closing the program from the keyboard.
        keys.focus_window("^SealBook")
        keys.press("ctrl+x")
        code = program.wait_exit()
        check(code == 0, "the program ended with %d" % code)
        del close
    except Failure:
        sys.stderr.write("--- program output ---\n")
        try:
            with open(program.path(".log"), "rb") as f:
                sys.stderr.write(f.read().decode(errors="replace")[-4000:])
        except OSError:
            pass
        raise
    finally:
        listener.deregister("object:property-change:accessible-description")
        program.stop()
        x.stop()


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: accessibility_test.py PROGRAM_DIR SEALBOOK_NOTES\n")
        return 2
    try:
        run(sys.argv[1], sys.argv[2])
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    print("accessibility: tree, wrong password, groups, password, settings, information, close: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
