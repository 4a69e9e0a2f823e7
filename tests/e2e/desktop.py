# SPDX-License-Identifier: GPL-3.0-or-later

"""Drives the built SealBook programs as a user does, on a private X server.

Each Desktop is one Xvfb (display number picked by the server itself, so parallel tests never
clash) and one fresh program folder holding hard links to (or copies of) the built executables
and InfoApp.rtf. Input goes through the XTEST extension, so the program receives real key and
button events; the screen is read back from the server. No window manager runs: close() sends
WM_DELETE_WINDOW as a close box would, and a window appearing gets the keyboard focus as a
window manager would give it.

The programs run with accessibility on, over a private D-Bus session of the test process (its
accessibility bus is the test's own too). Controls are found there as a screen reader finds
them, by role and name; a click goes to the centre of the control's extents as the tree gives
them, as a real XTEST click. State that a user reads off a control (shown, enabled, ticked, its
text) is read from the tree; colours stay pixels.

    with Desktop() as d:                       # Xvfb up, empty program folder d.folder
        d.write_settings(["Casa"], CloseSeconds=4)
        d.encode_notes("Vuvuzir.dat", "pw", "riga\\n")   # through the real sealbook-notes
        app = d.start()                        # sealbook as a separate process
        main = d.wait_window(MAIN)             # Window: .id .title .x .y .width .height
        d.click(main, "password text", "Inserire password")  # role and name, as AT-SPI has them
        d.type("pw"); d.key("Return")          # keys as X names them: "ctrl+x", "F2", "Escape"
        salva = d.control(main, "push button", "Salva")      # waits until the tree has it
        d.wait_focus(main, "password text")    # waits until that control has the focus
        salva.showing, salva.enabled, salva.checked, salva.text, salva.extents
        d.click_text(info, view, 42)           # on a character of a text (a link in rich text)
        d.wait_for(lambda: d.control(main, "text").showing, "the notes")
        d.pixel(main, 300, 100)                # (r, g, b) on screen, window-relative
        d.close(main)                          # WM_DELETE_WINDOW
        d.wait_exit(app)                       # exit code; fails the test on a timeout
        d.wait_for(lambda: ..., "what")        # any condition, bounded
        d.copied_by(lambda: d.key("F7"))       # the text the program put on the clipboard
        d.clipboard(selection="PRIMARY")       # a selection's text now, None when unowned
        d.screenshot("x.png"); d.read_settings(); d.decode_notes(...)
        full = d.full_folder("Vuvuzir.dat")    # the file moved where every write fails

Roles are AT-SPI's role names: "push button", "check box", "radio button", "password text",
"text", "spin button", "link", "label", "page tab". SealBookTestCase (a unittest mixin) gives
each test a fresh Desktop in self.d and checks that a program ended cleanly (exit code 0, no
sanitizer report).

SEALBOOK_PROGRAM_FOLDER names the built program folder (ctest passes it). Every wait is
bounded (TIMEOUT seconds) and every delay is stretched by SEALBOOK_E2E_TIMEOUT_SCALE on a slow
machine (scaled()); a failed wait raises AssertionError with what was awaited and saves a
screenshot beside the log. SEALBOOK_E2E_FULL_DISK=tmpfs or =fsize picks how full_folder()
makes writes fail (the default: tmpfs where the machine allows it, else fsize).
"""

import atexit
import collections
import errno
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from Xlib import X, XK, Xatom, display as xdisplay, protocol  # noqa: E402
from Xlib.error import XError  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

SCALE = float(os.environ.get("SEALBOOK_E2E_TIMEOUT_SCALE", "1"))


def scaled(seconds):
    """A delay or bound stretched for a slow machine."""
    return seconds * SCALE


TIMEOUT = scaled(30.0)

MAIN = r"^SealBook  -  "
INFO = r"^Informazioni $"
SETTINGS = r"^Personalizza$"
PROMPT = r"^Leggi$"
MESSAGE = r"^Seal Book$"

# The notes editor's background after a good and after a wrong password.
PALE_BLUE = (230, 240, 251)
PALE_RED = (255, 196, 196)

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


def pump_events():
    """Delivers the accessibility events that have arrived to the test's listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def _read_line(pipe, what):
    """One line from a child's pipe, bounded by TIMEOUT."""
    line = b""
    deadline = time.monotonic() + TIMEOUT
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([pipe], [], [], left)[0]:
            raise AssertionError("%s did not answer" % what)
        chunk = os.read(pipe.fileno(), 256)
        if not chunk:
            break
        line += chunk
    return line.decode().strip()


class AccessibilityBus:
    """A D-Bus session of the test process's own, and the accessibility bus it starts. One per
    process: the accessibility library connects once, and every program the process starts
    registers there. Its runtime folder is private, so parallel runs never share a bus."""

    _instance = None

    @classmethod
    def get(cls):
        if cls._instance is None:
            cls._instance = cls()
            atexit.register(cls._instance.close)
        return cls._instance

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="sealbook-e2e-bus-")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
        # The bus launcher would publish the bus on that display's root window.
        env.pop("DISPLAY", None)
        # Ended with the test process even when that is killed; the launcher and the registry
        # follow the session bus.
        self.daemon = subprocess.Popen(
            ["setpriv", "--pdeathsig", "TERM", "--", "dbus-daemon", "--session", "--nofork",
             "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        try:
            self.session = _read_line(self.daemon.stdout, "dbus-daemon")
            asked = subprocess.run(
                ["dbus-send", "--bus=" + self.session, "--print-reply=literal",
                 "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                capture_output=True, env=env, timeout=TIMEOUT)
            self.address = asked.stdout.decode().strip()
            if asked.returncode != 0 or not self.address:
                raise AssertionError("no accessibility bus: " + asked.stderr.decode())
        except BaseException:
            self.close()
            raise
        # The accessibility library reads these when it first connects.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.session
        os.environ["AT_SPI_BUS_ADDRESS"] = self.address
        if Atspi.get_desktop(0) is None:
            raise AssertionError("the accessibility bus has no desktop")

    def env(self):
        """What a program needs to join: the session, where it asks for the accessibility
        bus (given that bus's address outright, Qt 6.4 never registers there), and
        accessibility on without a screen reader running."""
        return dict(DBUS_SESSION_BUS_ADDRESS=self.session, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def close(self):
        if self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait(TIMEOUT)
        self.daemon.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


Rect = collections.namedtuple("Rect", "x y width height")


def _states(acc):
    return {s.value_nick for s in acc.get_state_set().get_states()}


class Control:
    """A control of a running program as its accessibility tree shows it. Every property is
    read fresh from the program."""

    def __init__(self, acc):
        self.acc = acc

    def __repr__(self):
        try:
            return "Control(%s %r)" % (self.role, self.name)
        except GLib.Error:
            return "Control(gone)"

    @property
    def role(self):
        return self.acc.get_role_name()

    @property
    def name(self):
        return self.acc.get_name()

    @property
    def description(self):
        return self.acc.get_description()

    @property
    def states(self):
        return _states(self.acc)

    @property
    def showing(self):
        return "showing" in self.states

    @property
    def enabled(self):
        return "enabled" in self.states

    @property
    def checked(self):
        return "checked" in self.states

    @property
    def focused(self):
        return "focused" in self.states

    @property
    def text(self):
        """What the control holds: an editor's text, else its caption."""
        if "Text" in self.acc.get_interfaces():
            return Atspi.Text.get_text(self.acc, 0, Atspi.Text.get_character_count(self.acc))
        return self.name

    @property
    def value(self):
        return Atspi.Value.get_current_value(self.acc)

    @property
    def extents(self):
        """The control's rectangle on the screen."""
        e = Atspi.Component.get_extents(self.acc, Atspi.CoordType.SCREEN)
        return Rect(e.x, e.y, e.width, e.height)

    def character_extents(self, offset):
        """Where the character at offset of the control's text is drawn on the screen."""
        e = Atspi.Text.get_character_extents(self.acc, offset, Atspi.CoordType.SCREEN)
        return Rect(e.x, e.y, e.width, e.height)

    def children(self):
        for i in range(self.acc.get_child_count()):
            child = self.acc.get_child_at_index(i)
            if child is not None:
                yield Control(child)

    def descendants(self):
        """The whole subtree, breadth first."""
        queue = [self]
        while queue:
            for child in queue.pop(0).children():
                yield child
                queue.append(child)

    def click_point(self):
        """Where a user clicks: a check box or radio button on its box (only the box and the
        caption take a click, not the rest of a wide row), anything else in its centre."""
        e = self.extents
        if self.role in ("check box", "radio button"):
            return e.x + e.height // 2, e.y + e.height // 2
        return e.x + e.width // 2, e.y + e.height // 2


class Window:
    def __init__(self, wid, title, x, y, width, height):
        self.id, self.title = wid, title
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return "Window(%#x %r %dx%d+%d+%d)" % (self.id, self.title, self.width, self.height,
                                              self.x, self.y)


# Keeps a small tmpfs mounted in a mount namespace of its own until its standard input closes;
# everyone else reaches it through /proc/<pid>/root. Its own user namespace lets a normal user
# mount; it maps the user to itself, so files there belong to whoever started it.
_TMPFS_HOLDER = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
def check(result, what):
    if result != 0:
        sys.exit("%s: %s" % (what, os.strerror(ctypes.get_errno())))
uid, gid = os.getuid(), os.getgid()
check(libc.unshare(0x10000000 | 0x00020000), "unshare")  # CLONE_NEWUSER | CLONE_NEWNS
for name, text in (("setgroups", "deny"), ("uid_map", "%d %d 1" % (uid, uid)),
                   ("gid_map", "%d %d 1" % (gid, gid))):
    with open("/proc/self/" + name, "w") as f:
        f.write(text)
check(libc.mount(None, b"/", None, 0x4000 | 0x40000, None), "private mounts")  # MS_REC|MS_PRIVATE
check(libc.mount(b"tmpfs", sys.argv[1].encode(), b"tmpfs", 0,
                 ("size=%s,mode=0700" % sys.argv[2]).encode()), "mount tmpfs")
print("ready", flush=True)
sys.stdin.read()
"""


class Desktop:
    def __init__(self, width=1024, height=768):
        self.root_dir = tempfile.mkdtemp(prefix="sealbook-e2e-")
        self.folder = os.path.join(self.root_dir, "SealBook")
        os.mkdir(self.folder)
        self._size = (width, height)
        self._xvfb = None
        self._display = None
        self._apps = []
        self._helpers = []
        self._accessible_apps = {}
        self._file_size_limit = None
        # Logs and failure pictures: kept in SEALBOOK_E2E_LOGS when set, else removed with the rest.
        keep = os.environ.get("SEALBOOK_E2E_LOGS")
        if keep:
            os.makedirs(keep, exist_ok=True)
        self.log_dir = tempfile.mkdtemp(prefix="run-", dir=keep) if keep else self.root_dir

    # --- Life cycle ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._bus = AccessibilityBus.get()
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
        for helper in self._helpers:
            if helper.stdin:
                helper.stdin.close()
            try:
                helper.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
            for pipe in (helper.stdout, helper.stderr):
                if pipe:
                    pipe.close()
        if self._display is not None:
            try:
                self._display.close()
            except Exception:
                pass
        if self._xvfb is not None and self._xvfb.poll() is None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(TIMEOUT)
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
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            number = _read_line(pipe, "Xvfb")
        if not number:
            raise AssertionError("Xvfb ended before it was ready")
        self.display_name = ":" + number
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
                   XDG_RUNTIME_DIR=self.root_dir, HOME=self.root_dir, **self._bus.env())
        env.pop("SESSION_MANAGER", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        env.setdefault("LSAN_OPTIONS", "suppressions=%s:print_suppressions=0"
                       % os.path.join(_HERE, "..", "lsan.supp"))
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        return env

    def start(self, program="sealbook", *args, wrapper=(), env=None):
        """Starts a program of the folder; wrapper goes before it on the command line (strace,
        say), env adds to the environment."""
        log = open(os.path.join(self.log_dir, "%s-%d.log" % (program, len(self._apps))), "wb")
        command = [*wrapper, os.path.join(self.folder, program), *args]
        environment = {**self.env(), **(env or {})}
        if self._file_size_limit is None:
            app = subprocess.Popen(command, env=environment, cwd=self.root_dir, stdout=log,
                                   stderr=subprocess.STDOUT)
        else:
            # The limit would cut the log short too: a copier outside it writes the log. The
            # limit's signal is ignored, as a program that checks its writes expects.
            app = subprocess.Popen(
                self.under_limits(command), env=environment, cwd=self.root_dir,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            copier = subprocess.Popen(["cat"], stdin=app.stdout, stdout=log)
            self._helpers.append(copier)
            app.stdout.close()
            app.log_copier = copier
        app.log_path = log.name
        log.close()
        self._apps.append(app)
        return app

    def under_limits(self, command):
        """The command as the programs of this desktop run: under the file size limit that
        full_folder() may have set, its signal ignored, as a program that checks its writes
        expects."""
        if self._file_size_limit is None:
            return list(command)
        return ["sh", "-c", 'trap "" XFSZ; exec prlimit --fsize=%d -- "$@"'
                % self._file_size_limit, "sh", *command]

    def log_of(self, app):
        copier = getattr(app, "log_copier", None)
        if copier is not None and app.poll() is not None:
            copier.wait(TIMEOUT)  # it ends with the program
        with open(app.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- Waiting ------------------------------------------------------------------------------

    def wait_for(self, condition, what, timeout=TIMEOUT):
        """Polls condition until it returns something true; returns that value. Accessibility
        events are delivered meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            pump_events()
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self._failure_picture(what)
                raise AssertionError("waited %.0f s in vain for %s" % (timeout, what))
            time.sleep(0.02)

    def holds(self, check, what, seconds):
        """Calls check over and over for seconds (as given, not scaled again) while accessibility
        events arrive: for what must stay true all that time. check fails by raising (an
        assertion) or by returning something false."""
        deadline = time.monotonic() + seconds
        while True:
            pump_events()
            if not check():
                self._failure_picture(what)
                raise AssertionError("%s stopped holding" % what)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def linger(self, seconds):
        """Lets seconds (scaled) pass while accessibility events arrive: for checks that
        something does not happen."""
        deadline = time.monotonic() + scaled(seconds)
        while time.monotonic() < deadline:
            pump_events()
            time.sleep(0.02)
        pump_events()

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
        """Waits for a shown window whose title matches and whose place on the screen is the
        one the program gave it (a window is mapped before it settles); gives it the keyboard
        focus, as a window manager would, and returns it."""
        def settled():
            found = self.find_windows(title_pattern)
            if found and self._settled(found[-1]):
                return found[-1]
            return None
        try:
            win = self.wait_for(settled, "a window titled /%s/" % title_pattern, timeout)
        except AssertionError as e:
            shown = self.find_windows(title_pattern)
            if shown:
                raise AssertionError("%s: %r is shown, but the program's accessibility tree "
                                     "has no window of that title and place" % (e, shown[-1])
                                     ) from None
            raise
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

    def raise_window(self, win):
        """Puts a window on top of the others and gives it the focus, as a click on it would
        with a window manager."""
        self._display.create_resource_object("window", win.id).configure(stack_mode=X.Above)
        self._display.sync()
        self.focus(win)

    def close(self, win):
        """What a close box does: asks the window to close through WM_DELETE_WINDOW."""
        event = protocol.event.ClientMessage(
            window=win.id, client_type=self._atom("WM_PROTOCOLS"),
            data=(32, [self._atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self._display.send_event(win.id, event, X.NoEventMask)
        self._display.sync()

    # --- The accessibility tree ---------------------------------------------------------------

    def _window_pid(self, win):
        prop = self._display.create_resource_object("window", win.id).get_full_property(
            self._atom("_NET_WM_PID"), Xatom.CARDINAL)
        return prop.value[0] if prop is not None and len(prop.value) else None

    def _accessible_app(self, pid):
        """The program with that process id as the accessibility bus has it, or None."""
        app = self._accessible_apps.get(pid)
        if app is not None:
            return app
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            candidate = desktop.get_child_at_index(i)
            try:
                if candidate is not None and candidate.get_process_id() == pid:
                    candidate.set_cache_mask(Atspi.Cache.NONE)  # every answer fresh
                    self._accessible_apps[pid] = candidate
                    return candidate
            except GLib.Error:
                continue  # a program that has ended meanwhile
        return None

    def _accessible_window(self, win):
        """The window's own node of the tree, or None while the program has not put it there:
        the top-level node with the window's title, where it is on the screen if several."""
        try:
            pid = self._window_pid(win)
            app = self._accessible_app(pid) if pid is not None else None
            if app is None:
                return None
            g = self._display.create_resource_object("window", win.id).get_geometry()
            same_title = [c for c in Control(app).children() if c.name == win.title]
            for c in same_title:
                if c.extents == Rect(g.x, g.y, g.width, g.height):
                    return c
            return same_title[0] if len(same_title) == 1 else None
        except (GLib.Error, XError):
            return None

    def _settled(self, win):
        """Whether the program's own idea of where the window is matches the screen's."""
        node = self._accessible_window(win)
        if node is None:
            return False
        try:
            g = self._display.create_resource_object("window", win.id).get_geometry()
            return node.extents == Rect(g.x, g.y, g.width, g.height)
        except (GLib.Error, XError):
            return False

    def application(self, app):
        """The started program's node of the accessibility tree (its windows are its
        children); waits until the program has joined the bus."""
        return Control(self.wait_for(lambda: self._accessible_app(app.pid),
                                     "the program on the accessibility bus"))

    def accessible_window(self, win):
        """The window's node of the accessibility tree; waits until the program has it."""
        return self.wait_for(lambda: self._accessible_window(win), "%r on the bus" % (win,))

    def controls(self, win, role=None, name=None):
        """The controls of the window with that role and name (None: any), in the tree's
        order; those shown first."""
        node = self._accessible_window(win)
        if node is None:
            return []
        found = []
        try:
            for c in node.descendants():
                if (role is None or c.role == role) and (name is None or c.name == name):
                    found.append(c)
            return sorted(found, key=lambda c: not c.showing)
        except GLib.Error:
            return []  # the tree changed under the walk: ask again

    def control(self, win, role, name=None, timeout=TIMEOUT):
        """The window's control with that role and name (None: the only one of that role),
        shown or not; waits until the tree has it."""
        def found():
            matches = self.controls(win, role, name)
            if name is None and len(matches) > 1:
                raise AssertionError("%r has %d controls of role %r; name one: %r"
                                     % (win, len(matches), role, matches))
            return matches[0] if matches else None
        return self.wait_for(found, "a %s named %r in %r" % (role, name, win), timeout)

    def focused_control(self, win):
        """The control of the window that has the keyboard focus, or None."""
        node = self._accessible_window(win)
        try:
            return next((c for c in node.descendants() if c.focused), None) if node else None
        except GLib.Error:
            return None

    def wait_focus(self, win, role, name=None, timeout=TIMEOUT):
        """Waits until the window's control with that role and name (None: any name) has the
        keyboard focus; returns it."""
        def on_it():
            c = self.focused_control(win)
            return c if c is not None and c.role == role and name in (None, c.name) else None
        try:
            return self.wait_for(on_it, "the focus on the %s %r in %r" % (role, name, win),
                                 timeout)
        except AssertionError as e:
            raise AssertionError("%s; it is on %r" % (e, self.focused_control(win))) from None

    # --- Input --------------------------------------------------------------------------------

    def _keycode(self, keysym):
        code = self._display.keysym_to_keycode(keysym)
        if not code:
            raise ValueError("no key for keysym %#x" % keysym)
        shifted = self._display.keycode_to_keysym(code, 0) != keysym
        return code, shifted

    def _press(self, code, down):
        xtest.fake_input(self._display, X.KeyPress if down else X.KeyRelease, code)

    def _stroke(self, code, modifiers):
        """One key with its modifiers held, through the server before the next: the program
        reads its input in the order the server took it."""
        for m in modifiers:
            self._press(m, True)
        self._press(code, True)
        self._press(code, False)
        for m in reversed(modifiers):
            self._press(m, False)
        self._display.sync()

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
            self._stroke(code, mods)

    def type(self, text):
        """Types printable ASCII text key by key."""
        shift = self._keycode(XK.string_to_keysym("Shift_L"))[0]
        for ch in text:
            if ch == "\n":
                self.key("Return")
            elif ch == " ":
                self.key("space")
            else:
                code, shifted = self._keycode(XK.string_to_keysym(ch) or ord(ch))
                self._stroke(code, [shift] if shifted else [])

    def _point(self, win, x, y):
        return win.x + (x if x >= 0 else win.width + x), win.y + (y if y >= 0 else win.height + y)

    def move_pointer(self, win, x, y):
        """Moves the pointer to a point of the window; negative coordinates count from the
        right or bottom edge."""
        px, py = self._point(win, x, y)
        xtest.fake_input(self._display, X.MotionNotify, x=px, y=py)
        self._display.sync()

    def click(self, win, role, name=None, button=1):
        """A click on the window's control with that role and name, once it is shown, where a
        user clicks it. The window also gets the keyboard focus, as it would with a
        click-to-focus window manager. Returns the control."""
        if not isinstance(role, str):
            raise TypeError("click(win, role, name) finds a control by its accessible role and "
                            "name, e.g. click(main, \"push button\", \"Salva\"); got %r" % (role,))
        def clickable():
            c = self.control(win, role, name)
            # The window settled where the program thinks it is, so the tree's place is the
            # screen's.
            return c if c.showing and self._settled(win) else None
        target = self.wait_for(clickable, "the %s %r in %r to show" % (role, name, win))
        self._click_at(win, *target.click_point(), button)
        return target

    def click_text(self, win, control, offset, button=1):
        """A click on the character at offset of a shown control's text, where the control's
        text interface says it is drawn: for what has no node of its own in the tree, such as
        a link inside a rich-text view. The character must be in sight."""
        self.wait_for(lambda: control.showing and self._settled(win),
                      "%r in %r to show" % (control, win))
        c, e = control.character_extents(offset), control.extents
        x, y = c.x + c.width // 2, c.y + c.height // 2
        if not (c.width > 0 and e.x <= x < e.x + e.width and e.y <= y < e.y + e.height):
            raise AssertionError("character %d of %r is not in sight: %r in %r"
                                 % (offset, control, c, e))
        self._click_at(win, x, y, button)

    def _click_at(self, win, x, y, button):
        self.focus(win)
        xtest.fake_input(self._display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self._display, X.ButtonPress, button)
        xtest.fake_input(self._display, X.ButtonRelease, button)
        self._display.sync()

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

    def screen_pixel(self, x, y):
        """(r, g, b) at a point of the screen, as a control's extents give it."""
        data = self._image(x, y, 1, 1)
        return (data[2], data[1], data[0])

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

    def clipboard(self, timeout=scaled(5.0), selection="CLIPBOARD", target="UTF8_STRING"):
        """The clipboard's text as its owner offers it, or None when nobody owns it. Another
        selection ("PRIMARY") or format (target) is read the same way; None when the owner
        does not offer that format."""
        d = self._display
        requestor = self._root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            prop = self._atom("SEALBOOK_E2E_CLIP")
            requestor.convert_selection(self._atom(selection), self._atom(target),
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
                select.select([d.fileno()], [], [], 0.05)
            raise AssertionError("the %s's owner did not answer" % selection)
        finally:
            requestor.destroy()
            d.flush()

    def targets(self, selection="CLIPBOARD", timeout=scaled(5.0)):
        """The names of the formats the selection's owner offers (its TARGETS), asked before
        anything else of it; None when nobody owns it."""
        d = self._display
        requestor = self._root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            prop = self._atom("SEALBOOK_E2E_TARGETS")
            requestor.convert_selection(self._atom(selection), self._atom("TARGETS"),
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
                        return [d.get_atom_name(a) for a in value.value] if value else []
                select.select([d.fileno()], [], [], 0.05)
            raise AssertionError("the %s's owner did not answer" % selection)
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
        # Private, as a user keeps it: the tool warns about a password file others can read.
        with open(os.open(pw, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w",
                  encoding="utf-8") as f:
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

    def full_folder(self, *names):
        """Moves the named files of the program folder into a folder where every write of the
        programs started afterwards fails for want of room, links them back, and returns that
        folder, as this process reaches it. full_folder_error is then the system's reason a
        write there fails.

        Where the machine lets a normal user have a user and mount namespace, the folder is a
        small tmpfs filled up, mounted in a namespace of its own (so no root is needed) and
        reached through its holder's /proc/<pid>/root. Elsewhere it is an ordinary folder and
        the programs run with a file size limit of 0, under which every write to a file fails.
        Raises unittest.SkipTest where neither is possible."""
        import unittest
        mode = os.environ.get("SEALBOOK_E2E_FULL_DISK", "")
        if mode not in ("", "tmpfs", "fsize"):
            raise ValueError("SEALBOOK_E2E_FULL_DISK is tmpfs or fsize, not %r" % mode)
        mount_point = os.path.join(self.root_dir, "full")
        os.mkdir(mount_point)
        full, why_not = None, "SEALBOOK_E2E_FULL_DISK=fsize"
        if mode != "fsize":
            full, why_not = self._small_tmpfs(mount_point, "256k")
            if full is None and mode == "tmpfs":
                raise unittest.SkipTest("no small tmpfs here: " + why_not)
        if full is None:
            if shutil.which("prlimit") is None:
                raise unittest.SkipTest("neither a small tmpfs (%s) nor prlimit to limit the "
                                        "file size" % why_not)
            full = mount_point
            self._file_size_limit = 0
            self.full_folder_error = os.strerror(errno.EFBIG)
        for name in names:
            shutil.move(self.path(name), os.path.join(full, name))
            os.symlink(os.path.join(full, name), self.path(name))
        if self._file_size_limit is None:
            with open(os.path.join(full, "riempitivo"), "wb", buffering=0) as f:
                try:
                    while True:
                        f.write(b"\0" * 4096)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
            self.full_folder_error = os.strerror(errno.ENOSPC)
        return full

    def _small_tmpfs(self, mount_point, size):
        """(the tmpfs as this process reaches it, None), or (None, why not)."""
        holder = subprocess.Popen([sys.executable, "-c", _TMPFS_HOLDER, mount_point, size],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        self._helpers.append(holder)
        try:
            ready = _read_line(holder.stdout, "the tmpfs holder")
        except AssertionError as e:
            ready = str(e)
        if ready != "ready":
            holder.stdin.close()
            holder.wait(TIMEOUT)
            return None, holder.stderr.read().decode().strip() or ready
        holder.stderr.close()
        return "/proc/%d/root%s" % (holder.pid, mount_point), None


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
        self.d.click(main, "password text", "Inserire password")
        self.d.type(password)
        self.d.key("Return")

    def editor(self, main):
        """The notes editor (named after the group it shows)."""
        return self.d.control(main, "text")

    def editor_text(self, main):
        """What the notes editor holds, as the tree reads it, its lines broken by "\\n"."""
        return self.editor(main).text.replace("\r\n", "\n")

    def editor_colour(self, main):
        """The editor's background right of any short line, or None while it is not shown."""
        editor = self.editor(main)
        if not editor.showing:
            return None
        e = editor.extents
        return self.d.screen_pixel(e.x + e.width * 3 // 4, e.y + e.height * 3 // 4)

    def wait_editor_colour(self, main, colour):
        self.d.wait_for(lambda: self.editor_colour(main) == colour,
                        "the notes editor in %r (it is %r)" % (colour, self.editor_colour(main)))
