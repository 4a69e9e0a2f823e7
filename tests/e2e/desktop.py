"""Drives the built SealBook programs as a user does, on a private X server.

Each Desktop is one Xvfb (display number picked by the server itself, so parallel tests never
clash) and one fresh program folder holding hard links to (or copies of) the built executables
and InfoApp.rtf. Input goes through the XTEST extension, so the program receives real key and
button events; the screen is read back from the server. No window manager runs: close() sends
WM_DELETE_WINDOW as a close box would, and a window appearing gets the keyboard focus as a
window manager would give it.

    with Desktop() as d:                       # Xvfb up, empty program folder d.folder
        d.write_settings(["Casa"], CloseSeconds=4)
        d.encode_notes("Vuvuzir.dat", "pw", "riga\\n")   # through the real sealbook-notes
        app = d.start()                        # sealbook as a separate process
        main = d.wait_window(MAIN)             # Window: .id .title .x .y .width .height
        d.type("pw"); d.key("Return")          # keys as X names them: "ctrl+x", "F2", "Escape"
        d.click(main, 200, -20)                # window-relative; negative counts from the
                                               # right/bottom edge
        d.pixel(main, 300, 100)                # (r, g, b) on screen
        d.close(main)                          # WM_DELETE_WINDOW
        d.wait_exit(app)                       # exit code; fails the test on a timeout
        d.wait_for(lambda: ..., "what")        # any condition, bounded
        d.copied_by(lambda: d.key("F7"))       # the text the program put on the clipboard
        d.screenshot("x.png"); d.read_settings(); d.decode_notes(...)

Main, Settings and Info hold the window-relative points of the controls the tests click;
SealBookTestCase (a unittest mixin) gives each test a fresh Desktop in self.d and checks that a
program ended cleanly (exit code 0, no sanitizer report).

SEALBOOK_PROGRAM_FOLDER names the built program folder (ctest passes it). Every wait is
bounded (TIMEOUT seconds, scaled by SEALBOOK_E2E_TIMEOUT_SCALE on a slow machine); a failed
wait raises AssertionError with what was awaited and saves a screenshot beside the log.
"""

import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

from Xlib import X, XK, Xatom, display as xdisplay, protocol
from Xlib.error import XError
from Xlib.ext import xtest

TIMEOUT = 30.0 * float(os.environ.get("SEALBOOK_E2E_TIMEOUT_SCALE", "1"))

MAIN = r"^SealBook  -  "
INFO = r"^Informazioni $"
SETTINGS = r"^Personalizza$"
PROMPT = r"^Leggi$"
MESSAGE = r"^Seal Book$"

MARKER = "fG4\u00a3$%r"
VALUE_NAMES = ["AutoClose", "CloseSeconds", "FormTop", "FormLeft", "FormWidth", "FormHeight",
               "ShowInfo", "FontSize", "PanelHeight"]
# What write_settings stores unless told otherwise: a quiet start (no information window) with a
# window inside every size limit. PanelHeight 0 lets the window compute its bottom panel, which
# then differs from the stored value, so a close writes the file.
DEFAULT_VALUES = dict(AutoClose=1, CloseSeconds=180, FormTop=100, FormLeft=100, FormWidth=651,
                      FormHeight=502, ShowInfo=0, FontSize=8, PanelHeight=0)

_HERE = os.path.dirname(os.path.abspath(__file__))


def program_folder():
    folder = os.environ.get("SEALBOOK_PROGRAM_FOLDER")
    if not folder:
        raise RuntimeError("SEALBOOK_PROGRAM_FOLDER must name the built SealBook folder")
    return folder


class Window:
    def __init__(self, wid, title, x, y, width, height):
        self.id, self.title = wid, title
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return "Window(%#x %r %dx%d+%d+%d)" % (self.id, self.title, self.width, self.height,
                                              self.x, self.y)


class Desktop:
    def __init__(self, width=1024, height=768):
        self.root_dir = tempfile.mkdtemp(prefix="sealbook-e2e-")
        self.folder = os.path.join(self.root_dir, "SealBook")
        os.mkdir(self.folder)
        self._size = (width, height)
        self._xvfb = None
        self._display = None
        self._apps = []
        self._focused = None
        # Logs and failure pictures: kept in SEALBOOK_E2E_LOGS when set, else removed with the rest.
        keep = os.environ.get("SEALBOOK_E2E_LOGS")
        if keep:
            os.makedirs(keep, exist_ok=True)
        self.log_dir = tempfile.mkdtemp(prefix="run-", dir=keep) if keep else self.root_dir

    # --- Life cycle ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_x()
            self._install_program()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for app in self._apps:
            if app.poll() is None:
                app.kill()
                app.wait()
        if self._display is not None:
            try:
                self._display.close()
            except Exception:
                pass
        if self._xvfb is not None and self._xvfb.poll() is None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait()
        if not os.environ.get("SEALBOOK_E2E_KEEP"):
            for root, dirs, _ in os.walk(self.root_dir):
                for d in dirs:  # a test may have taken write access away
                    os.chmod(os.path.join(root, d), 0o700)
            shutil.rmtree(self.root_dir, ignore_errors=True)
        return False

    def _start_x(self):
        read_end, write_end = os.pipe()
        w, h = self._size
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (w, h),
             "-dpi", "96", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                os.close(read_end)
                raise AssertionError("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                raise AssertionError("Xvfb ended before it was ready")
            number += chunk
        os.close(read_end)
        self.display_name = ":" + number.decode().strip()
        self._display = xdisplay.Display(self.display_name)
        self._root = self._display.screen().root
        self._atoms = {}
        if not self._display.query_extension("XTEST"):
            raise AssertionError("the X server has no XTEST extension")

    def _install_program(self):
        source = program_folder()
        for name in ("sealbook", "sealbook-notes", "InfoApp.rtf"):
            target = os.path.join(self.folder, name)
            try:
                os.link(os.path.join(source, name), target)
            except OSError:
                shutil.copy2(os.path.join(source, name), target)

    def env(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.display_name, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                   XDG_RUNTIME_DIR=self.root_dir, HOME=self.root_dir)
        env.pop("SESSION_MANAGER", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        env.setdefault("LSAN_OPTIONS", "suppressions=%s:print_suppressions=0"
                       % os.path.join(_HERE, "..", "lsan.supp"))
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        return env

    def start(self, program="sealbook", *args):
        log = open(os.path.join(self.log_dir, "%s-%d.log" % (program, len(self._apps))), "wb")
        app = subprocess.Popen([os.path.join(self.folder, program), *args], env=self.env(),
                               cwd=self.root_dir, stdout=log, stderr=subprocess.STDOUT)
        app.log_path = log.name
        log.close()
        self._apps.append(app)
        return app

    def log_of(self, app):
        with open(app.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- Waiting ------------------------------------------------------------------------------

    def wait_for(self, condition, what, timeout=TIMEOUT):
        """Polls condition until it returns something true; returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self._failure_picture(what)
                raise AssertionError("waited %.0f s in vain for %s" % (timeout, what))
            time.sleep(0.05)

    def wait_exit(self, app, timeout=TIMEOUT):
        try:
            return app.wait(timeout)
        except subprocess.TimeoutExpired:
            self._failure_picture("the program to end")
            raise AssertionError("the program did not end within %.0f s; windows: %r"
                                 % (timeout, self.windows())) from None

    def running(self, app):
        return app.poll() is None

    def _failure_picture(self, what):
        try:
            name = re.sub(r"[^A-Za-z0-9]+", "-", what)[:60] + ".png"
            path = os.path.join(self.log_dir, "failed-" + name)
            self.screenshot(path)
            print("screenshot of the failure: " + path)
        except Exception:
            pass

    # --- Windows ------------------------------------------------------------------------------

    def _atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._display.intern_atom(name)
        return self._atoms[name]

    def _title(self, win):
        prop = win.get_full_property(self._atom("_NET_WM_NAME"), self._atom("UTF8_STRING"))
        if prop is not None:
            return prop.value.decode("utf-8", "replace")
        prop = win.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        if prop is not None:
            value = prop.value
            return value.decode("latin-1") if isinstance(value, bytes) else str(value)
        return None

    def windows(self):
        """The shown top-level windows that have a title, topmost last."""
        found = []
        for win in self._root.query_tree().children:
            try:
                if win.get_attributes().map_state != X.IsViewable:
                    continue
                title = self._title(win)
                if title is None:
                    continue
                g = win.get_geometry()
                found.append(Window(win.id, title, g.x, g.y, g.width, g.height))
            except XError:
                continue  # gone meanwhile
        return found

    def find_windows(self, title_pattern):
        return [w for w in self.windows() if re.search(title_pattern, w.title)]

    def wait_window(self, title_pattern, timeout=TIMEOUT, focus=True):
        """Waits for a shown window whose title matches; gives it the keyboard focus, as a
        window manager would, and returns it."""
        def stable():
            # Qt maps a window and then settles its size; wait until it stops changing.
            found = self.find_windows(title_pattern)
            if not found:
                stable.last = None
                return None
            w = found[-1]
            key = (w.id, w.x, w.y, w.width, w.height)
            if stable.last == key and time.monotonic() - stable.since > 0.3:
                return w
            if stable.last != key:
                stable.last, stable.since = key, time.monotonic()
            return None
        stable.last = None
        win = self.wait_for(stable, "a window titled /%s/" % title_pattern, timeout)
        if focus:
            self.focus(win)
        return win

    def wait_gone(self, win, timeout=TIMEOUT):
        """Waits until the window is no longer shown; the topmost window left gets the
        keyboard focus, as a window manager would give it back."""
        self.wait_for(lambda: all(w.id != win.id for w in self.windows()),
                      "%r to close" % (win,), timeout)
        left = self.windows()
        if left:
            self.focus(left[-1])

    def focus(self, win):
        self._display.set_input_focus(win.id, X.RevertToParent, X.CurrentTime)
        self._display.sync()

    def close(self, win):
        """What a close box does: asks the window to close through WM_DELETE_WINDOW."""
        event = protocol.event.ClientMessage(
            window=win.id, client_type=self._atom("WM_PROTOCOLS"),
            data=(32, [self._atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self._display.send_event(win.id, event, X.NoEventMask)
        self._display.sync()

    # --- Input --------------------------------------------------------------------------------

    def _keycode(self, keysym):
        code = self._display.keysym_to_keycode(keysym)
        if not code:
            raise ValueError("no key for keysym %#x" % keysym)
        shifted = self._display.keycode_to_keysym(code, 0) != keysym
        return code, shifted

    def _press(self, code, down):
        xtest.fake_input(self._display, X.KeyPress if down else X.KeyRelease, code)

    def key(self, *combos):
        """Presses key combinations, e.g. key("ctrl+f"), key("F2", "Return")."""
        for combo in combos:
            parts = combo.split("+")
            mods = []
            for m in parts[:-1]:
                name = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}[m.lower()]
                mods.append(self._keycode(XK.string_to_keysym(name))[0])
            name = parts[-1]
            keysym = XK.string_to_keysym(name)
            if not keysym and len(name) == 1:
                keysym = ord(name)
            code, shifted = self._keycode(keysym)
            if shifted and "shift" not in [m.lower() for m in parts[:-1]]:
                mods.append(self._keycode(XK.string_to_keysym("Shift_L"))[0])
            for m in mods:
                self._press(m, True)
            self._press(code, True)
            self._press(code, False)
            for m in reversed(mods):
                self._press(m, False)
            self._display.sync()
            time.sleep(0.03)

    def type(self, text):
        """Types printable ASCII text key by key, some 30 characters a second."""
        for ch in text:
            if ch == "\n":
                self.key("Return")
            elif ch == " ":
                self.key("space")
            else:
                keysym = XK.string_to_keysym(ch) or ord(ch)
                code, shifted = self._keycode(keysym)
                if shifted:
                    self._press(self._keycode(XK.string_to_keysym("Shift_L"))[0], True)
                self._press(code, True)
                self._press(code, False)
                if shifted:
                    self._press(self._keycode(XK.string_to_keysym("Shift_L"))[0], False)
                self._display.sync()
                time.sleep(0.02)

    def _point(self, win, x, y):
        return win.x + (x if x >= 0 else win.width + x), win.y + (y if y >= 0 else win.height + y)

    def move_pointer(self, win, x, y):
        px, py = self._point(win, x, y)
        xtest.fake_input(self._display, X.MotionNotify, x=px, y=py)
        self._display.sync()

    def click(self, win, x, y, button=1):
        """A click at a point of the window; negative coordinates count from the right or
        bottom edge. The window also gets the keyboard focus, as it would with a click-to-focus
        window manager."""
        self.focus(win)
        self.move_pointer(win, x, y)
        time.sleep(0.05)
        xtest.fake_input(self._display, X.ButtonPress, button)
        self._display.sync()
        time.sleep(0.05)
        xtest.fake_input(self._display, X.ButtonRelease, button)
        self._display.sync()
        time.sleep(0.05)

    # --- Screen -------------------------------------------------------------------------------

    def _image(self, x, y, width, height):
        image = self._root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return image.data

    def pixel(self, win, x, y):
        px, py = self._point(win, x, y)
        data = self._image(px, py, 1, 1)
        return (data[2], data[1], data[0])

    def pixels(self, win, x, y, width, height):
        """(r, g, b) tuples of a rectangle, row by row."""
        px, py = self._point(win, x, y)
        data = self._image(px, py, width, height)
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def screenshot(self, path, win=None):
        """Saves the screen (or one window) as a PNG, for a developer to look at."""
        x, y, w, h = (0, 0) + self._size if win is None else (win.x, win.y, win.width, win.height)
        data = self._image(x, y, w, h)
        rows = b"".join(b"\0" + bytes(c for i in range(r * w * 4, (r + 1) * w * 4, 4)
                                      for c in (data[i + 2], data[i + 1], data[i]))
                        for r in range(h))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
        return path

    def _clipboard_window(self):
        if not hasattr(self, "_clip_window"):
            self._clip_window = self._root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        return self._clip_window

    def copied_by(self, action, timeout=TIMEOUT):
        """Runs action (say, lambda: d.key("F7")) and returns the text the program put on the
        clipboard because of it: the harness takes the clipboard first and waits until the
        program takes it over, so an old clipboard can never pass for a new one."""
        clipboard = self._atom("CLIPBOARD")
        mine = self._clipboard_window()
        mine.set_selection_owner(clipboard, X.CurrentTime)
        self._display.sync()
        if self._display.get_selection_owner(clipboard) != mine:
            raise AssertionError("the harness could not take the clipboard")
        action()
        self.wait_for(lambda: self._display.get_selection_owner(clipboard) != mine,
                      "the program to take the clipboard", timeout)
        return self.clipboard()

    def clipboard(self, timeout=5.0):
        """The clipboard's text as its owner offers it, or None when nobody owns it."""
        d = self._display
        requestor = self._root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            prop = self._atom("SEALBOOK_E2E_CLIP")
            requestor.convert_selection(self._atom("CLIPBOARD"), self._atom("UTF8_STRING"),
                                        prop, X.CurrentTime)
            d.flush()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                while d.pending_events():
                    event = d.next_event()
                    if event.type == X.SelectionNotify and event.requestor == requestor:
                        if event.property == X.NONE:
                            return None
                        value = requestor.get_full_property(prop, X.AnyPropertyType)
                        return value.value.decode("utf-8") if value else ""
                time.sleep(0.02)
            raise AssertionError("the clipboard owner did not answer")
        finally:
            requestor.destroy()
            d.flush()

    # --- Files --------------------------------------------------------------------------------

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_settings(self, groups=("Personali", "Lavoro", "Casa", "Hobby"), **values):
        """Writes DatiSys.dat: the groups, the marker and the nine values (defaults from
        DEFAULT_VALUES, overridden by keyword)."""
        unknown = set(values) - set(VALUE_NAMES)
        if unknown:
            raise ValueError("unknown settings %s" % sorted(unknown))
        merged = dict(DEFAULT_VALUES, **values)
        lines = list(groups) + [MARKER] + [str(int(merged[n])) for n in VALUE_NAMES]
        with open(self.path("DatiSys.dat"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp1252"))

    def read_settings(self):
        """(groups, values) of DatiSys.dat as the program left it."""
        with open(self.path("DatiSys.dat"), "rb") as f:
            raw = f.read()
        text = raw[3:].decode("utf-8") if raw.startswith(b"\xef\xbb\xbf") else raw.decode("cp1252")
        lines = text.split("\r\n")
        m = lines.index(MARKER)
        values = {n: int(lines[m + 1 + i]) for i, n in enumerate(VALUE_NAMES)}
        return lines[:m], values

    def encode_notes(self, name, password, text):
        """Codes text into a notes file of the program folder with the real sealbook-notes."""
        self._run_tool(["encode", name], password, text.encode("utf-8"))

    def decode_notes(self, name, password):
        """The text of a notes file, or None when the password does not open it."""
        result = self._run_tool(["decode", name], password, b"", check=False)
        if result.returncode == 3:
            return None
        if result.returncode != 0:
            raise AssertionError("sealbook-notes decode failed: " + result.stderr.decode())
        return result.stdout.decode("utf-8")

    def _run_tool(self, args, password, stdin, check=True):
        pw = os.path.join(self.root_dir, "password")
        with open(pw, "w", encoding="utf-8") as f:
            f.write(password + "\n")
        command, name = args
        result = subprocess.run(
            [self.path("sealbook-notes"), command, "--password-file", pw, self.path(name)],
            input=stdin, capture_output=True, env=self.env(), timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise AssertionError("sealbook-notes %s failed (%d): %s"
                                 % (command, result.returncode, result.stderr.decode()))
        return result

    def notes_files(self):
        """The names of the notes files and backups in the program folder, sorted."""
        return sorted(n for n in os.listdir(self.folder) if n.startswith("Vuvuzir"))


# --- Where a user clicks ------------------------------------------------------------------------
# Window-relative points (negative: from the right or bottom edge) of the controls the tests use,
# taken from the windows' fixed layouts at 96 dots per inch.

class Main:
    """The main window: its bottom strip is 51 high along the bottom edge; the buttons from
    the copy button on keep their distance from the right edge."""
    LEGGI = (138, -19)
    SALVA = (208, -19)
    TROVA = (351, -19)
    SUCCESSIVO = (425, -19)
    COPY = (-169, -19)
    PERSONALIZZA = (-142, -19)
    HELP = (-115, -19)
    CHIUDI = (-67, -19)
    PASSWORD = (59, -18)
    MOSTRA_PASSWORD = (40, -30)
    EDITOR = (400, 250)  # inside the notes editor, right of any short text
    # The group selector's second group when it shows two (two columns, 92 high bottom panel).
    SECOND_GROUP_OF_TWO = (340, -65)

    PALE_BLUE = (230, 240, 251)
    PALE_RED = (255, 196, 196)


class Settings:
    """The settings dialog: buttons on a 45 high strip at the bottom, options above it."""
    SALVA = (55, -24)
    RIPRISTINA = (202, -24)
    ANNULLA = (-56, -24)
    GROUPS = (200, 80)
    AUTO_CLOSE = (14, -84)
    SECONDS = (171, -84)
    SHOW_INFO = (14, -60)


class Info:
    SHOW_AT_START = (18, -15)
    CHIUDI = (387, -15)


class SealBookTestCase:
    """Mixin for unittest.TestCase: a fresh Desktop per test in self.d, and checks that every
    program started ended cleanly (exit code 0, no sanitizer report)."""

    def setUp(self):
        super().setUp()
        self.d = Desktop().__enter__()
        self.addCleanup(self.d.__exit__, None, None, None)

    def ended_cleanly(self, app, timeout=TIMEOUT):
        code = self.d.wait_exit(app, timeout)
        log = self.d.log_of(app)
        self.assertEqual(code, 0, "the program's exit code; its output:\n" + log)
        for alarm in ("AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.assertNotIn(alarm, log)

    def start_main(self):
        app = self.d.start()
        return app, self.d.wait_window(MAIN)

    def read_notes(self, main, password):
        """Types the password and presses Enter, as a user reads a group's notes."""
        self.d.click(main, *Main.PASSWORD)
        self.d.type(password)
        self.d.key("Return")

    def editor_colour(self, main):
        return self.d.pixel(main, *Main.EDITOR)

    def wait_editor_colour(self, main, colour):
        self.d.wait_for(lambda: self.editor_colour(main) == colour,
                        "the notes editor in %r (it is %r)" % (colour, self.editor_colour(main)))
