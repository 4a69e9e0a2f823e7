# SPDX-License-Identifier: GPL-3.0-or-later

"""What the privacy tests need beside the driver (desktop.py): a real screen reader and its
spoken words, what the accessibility bus carries, a clipboard manager, another program holding
a selection, and a user other than root.

    orca = ScreenReader(d)                     # Debian's Orca on the driver's accessibility bus
    orca.wait_listening()
    bus = EventRecorder("object:text-changed")  # (type, source's name, data), as they come
    ...
    spoken = orca.stop()                       # [(seconds since midnight, text)], in order

    manager = ClipboardManager(d.display_name)  # owns CLIPBOARD_MANAGER, saves at SAVE_TARGETS
    owner = OtherProgramCopies(d, "CLIPBOARD", "altro")   # xclip holding a text of its own
    user = OrdinaryUser(d, program_folder())    # the programs run as nobody, core files allowed
"""

import ast
import datetime
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from Xlib import X, Xatom, display as xdisplay, protocol

from desktop import TIMEOUT, AccessibilityBus, Atspi, scaled


def now_seconds():
    """The time of day in seconds, as Orca's debug log writes it."""
    t = datetime.datetime.now()
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


class EventRecorder:
    """Everything the accessibility bus carries for the given events: (event type, source's
    name, data). The driver's waits deliver them."""

    def __init__(self, *event_types):
        self.events = []
        self.types = event_types
        self.listener = Atspi.EventListener.new(self._on_event)
        for t in event_types:
            self.listener.register(t)

    def _on_event(self, event):
        try:
            name = event.source.get_name()
        except Exception:
            name = None
        self.events.append((event.type, name, event.any_data))

    def close(self):
        for t in self.types:
            self.listener.deregister(t)


# ---- Orca -----------------------------------------------------------------------------------

# "12:34:56.789012 - SPEECH OUTPUT: 'text'", the text as Python writes a string (in double quotes
# when it holds a single one) or a list of such strings, and then, maybe, the voice and its
# settings.
_SPOKEN = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: (.*)$")
_QUOTED = r"'(?:[^'\\]|\\.)*'" + "|" + r'"(?:[^"\\]|\\.)*"'
_SPOKEN_TEXT = re.compile(r"^(%s|\[\s*(?:(?:%s)\s*,?\s*)*\])" % (_QUOTED, _QUOTED))


def _spoken_text(rest):
    """The text of one spoken line; a line it cannot read fails the test rather than hide what
    was spoken."""
    m = _SPOKEN_TEXT.match(rest)
    if not m:
        raise AssertionError("a spoken line the test cannot read: " + rest)
    value = ast.literal_eval(m.group(1))
    return " ".join(value) if isinstance(value, list) else value


def spoken_lines(log):
    """(seconds of the day, text) of every spoken line of a screen reader's log."""
    lines = []
    for line in log:
        m = _SPOKEN.match(line)
        if m:
            h, mi, s, rest = m.groups()
            lines.append((int(h) * 3600 + int(mi) * 60 + float(s), _spoken_text(rest)))
        elif "SPEECH OUTPUT" in line:
            raise AssertionError("a spoken line the test cannot read: " + line)
    return lines


def registered_events():
    """The events that programs listening on the driver's accessibility bus asked for."""
    result = subprocess.run(
        ["gdbus", "call", "--address", AccessibilityBus.get().address,
         "--dest", "org.a11y.atspi.Registry", "--object-path", "/org/a11y/atspi/registry",
         "--method", "org.a11y.atspi.Registry.GetRegisteredEvents"],
        capture_output=True, timeout=TIMEOUT)
    return result.stdout.decode()


class ScreenReader:
    """Debian's Orca, with its debug log on, listening on the driver's accessibility bus (the
    one the programs started by the driver join). It speaks to no one (no speech server runs);
    what it would say is in its log."""

    def __init__(self, desktop):
        self.d = desktop
        self.home = tempfile.mkdtemp(prefix="orca-", dir=desktop.root_dir)
        self.log = os.path.join(desktop.log_dir, "orca-debug.out")
        env = desktop.env()
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), LANG="C.UTF-8")
        self.said = os.path.join(desktop.log_dir, "orca-output.txt")
        with open(self.said, "wb") as said:
            self.process = subprocess.Popen(
                [shutil.which("orca") or "/usr/bin/orca", "--debug-file", self.log,
                 "-u", os.path.join(self.home, "prefs")],
                env=env, stdout=said, stderr=subprocess.STDOUT, start_new_session=True)

    def wait_listening(self):
        """Until Orca listens for the events of the programs (it registers them with the
        accessibility bus once it is set up)."""
        self.d.wait_for(lambda: self.process.poll() is not None
                        or "Object:TextChanged" in registered_events(),
                        "Orca to listen on the accessibility bus")
        if self.process.poll() is not None:
            # Orca refuses to start beside another Orca of the same user, a desktop's own one
            # or another test run's; its words say so.
            with open(self.said, encoding="utf-8", errors="replace") as f:
                words = f.read().strip()
            raise AssertionError("Orca ended at start (%d): %s"
                                 % (self.process.returncode, words))

    def _cpu(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def wait_idle(self):
        """Until Orca has dealt with what happened so far: its processor time stands still for
        a moment (it works through the events of a busy machine a second or two late)."""
        last = [None, 0]

        def settled():
            cpu = self._cpu()
            last[1] = last[1] + 1 if cpu == last[0] else 0
            last[0] = cpu
            self.d.linger(0.2)
            return last[1] >= 4
        self.d.wait_for(settled, "Orca to have spoken")

    def stop(self):
        """Ends Orca with SIGTERM (it writes its log in blocks, whole only once it has ended)
        and returns what it said: (seconds since midnight, text), in order."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            # Orca sees the signal when its main loop wakes: a key press wakes it.
            deadline = time.monotonic() + TIMEOUT
            while self.process.poll() is None and time.monotonic() < deadline:
                self.d.key("Shift_L")
                try:
                    self.process.wait(scaled(1))
                except subprocess.TimeoutExpired:
                    pass
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
                raise AssertionError("Orca did not end on SIGTERM")
        return self.spoken()

    def spoken(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return spoken_lines(f)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# ---- X selections ------------------------------------------------------------------------------

def _wait_notify(d, window, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while d.pending_events():
            event = d.next_event()
            if event.type == X.SelectionNotify and event.requestor == window:
                return event
        select.select([d], [], [], 0.05)
    raise AssertionError("the selection's owner did not answer")


class ClipboardManager:
    """A clipboard manager as the freedesktop protocol has it: it owns CLIPBOARD_MANAGER; a
    program that ends while it holds the clipboard asks it to SAVE_TARGETS, and the manager then
    fetches the clipboard's text, keeps it (saved) and offers it as the clipboard from then on.
    This one keeps everything, secrets included, so that whatever a program hands over shows."""

    def __init__(self, display_name):
        self.d = xdisplay.Display(display_name)
        self.window = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        atom = self.d.intern_atom
        self.MANAGER, self.SAVE_TARGETS = atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS")
        self.CLIPBOARD, self.TARGETS = atom("CLIPBOARD"), atom("TARGETS")
        self.UTF8 = atom("UTF8_STRING")
        self.PROP = atom("SEALBOOK_E2E_MANAGER")
        self.saved = []          # the texts handed over, in order
        self.offered = []        # the formats offered with each
        self.window.set_selection_owner(self.MANAGER, X.CurrentTime)
        self.d.sync()
        if self.d.get_selection_owner(self.MANAGER) != self.window:
            raise AssertionError("could not become the clipboard manager")
        self._stop = False
        self._error = None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self):
        self._stop = True
        self._thread.join(TIMEOUT)
        self.d.close()
        if self._error:
            raise self._error

    def _run(self):
        try:
            while not self._stop:
                while self.d.pending_events():
                    self._handle(self.d.next_event())
                select.select([self.d], [], [], 0.05)
        except Exception as e:  # reported by close()
            self._error = e

    def _reply(self, request, prop):
        event = protocol.event.SelectionNotify(
            time=request.time, requestor=request.requestor, selection=request.selection,
            target=request.target, property=prop)
        request.requestor.send_event(event)
        self.d.flush()

    def _fetch(self, target):
        self.window.convert_selection(self.CLIPBOARD, target, self.PROP, X.CurrentTime)
        self.d.flush()
        event = _wait_notify(self.d, self.window, scaled(5.0))
        if event.property == X.NONE:
            return None
        return self.window.get_full_property(self.PROP, X.AnyPropertyType)

    def _handle(self, event):
        if event.type != X.SelectionRequest:
            return
        if event.selection == self.MANAGER and event.target == self.SAVE_TARGETS:
            offered = self._fetch(self.TARGETS)
            self.offered.append([self.d.get_atom_name(a) for a in offered.value]
                                if offered else [])
            text = self._fetch(self.UTF8)
            if text is not None:
                self.saved.append(text.value.decode("utf-8", "replace"))
            self._reply(event, event.property)
            # From now on the clipboard is the manager's copy.
            self.window.set_selection_owner(self.CLIPBOARD, X.CurrentTime)
            self.d.flush()
        elif event.selection == self.CLIPBOARD and self.saved:
            if event.target == self.TARGETS:
                event.requestor.change_property(event.property, Xatom.ATOM, 32,
                                                [self.TARGETS, self.UTF8])
            elif event.target == self.UTF8:
                event.requestor.change_property(event.property, self.UTF8, 8,
                                                self.saved[-1].encode("utf-8"))
            else:
                self._reply(event, X.NONE)
                return
            self._reply(event, event.property)
        else:
            self._reply(event, X.NONE)


class OtherProgramCopies:
    """Another program (xclip) that copies a text of its own and holds it."""

    def __init__(self, desktop, selection, text):
        env = dict(os.environ, DISPLAY=desktop.display_name)
        self.process = subprocess.Popen(
            ["xclip", "-quiet", "-selection", selection.lower(), "-i"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.process.stdin.write(text.encode("utf-8"))
        self.process.stdin.close()
        desktop.wait_for(lambda: desktop.clipboard(selection=selection) == text,
                         "xclip to hold the %s" % selection)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(TIMEOUT)


# ---- Another user's processes -------------------------------------------------------------------

class OrdinaryUser:
    """The programs run by an ordinary user (nobody, when the tests run as root) from a program
    folder of that user's own, under "ulimit -c unlimited"; and that user's other processes.
    When the tests do not run as root, the user is the one running them."""

    def __init__(self, desktop, program_folder):
        self.d = desktop
        self.as_root = os.geteuid() == 0
        self.folder = tempfile.mkdtemp(prefix="sealbook-user-")
        os.chmod(self.folder, 0o755)
        for name in ("sealbook", "sealbook-notes", "InfoApp.rtf"):
            shutil.copy2(os.path.join(program_folder, name), self.folder)
        self.runtime = os.path.join(self.folder, "run")
        os.mkdir(self.runtime, 0o700)
        if self.as_root:
            import pwd
            user = pwd.getpwnam("nobody")
            for root, dirs, files in os.walk(self.folder):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
        self.processes = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def give(self, name):
        """Hands a file written into the folder to the user."""
        if self.as_root:
            import pwd
            user = pwd.getpwnam("nobody")
            os.chown(self.path(name), user.pw_uid, user.pw_gid)

    def as_user(self, command):
        """The command as the user runs it."""
        if not self.as_root:
            return command
        return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                "--inh-caps=-all", "--"] + command

    def start(self, program, *args, stdin=subprocess.DEVNULL):
        """Starts one of the programs as the user, in its folder, with core files allowed (the
        sanitizers are told not to turn them off or catch a crash themselves, as a release
        build would not)."""
        import resource
        env = dict(self.d.env())
        env.update(HOME=self.folder, XDG_RUNTIME_DIR=self.runtime,
                   ASAN_OPTIONS="detect_leaks=1:disable_coredump=0:handle_segv=0:handle_abort=0")

        def unlimited_core():
            resource.setrlimit(resource.RLIMIT_CORE,
                               (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        log = open(os.path.join(self.d.log_dir, "%s-as-user-%d.log" % (program, len(self.processes))),
                   "wb")
        process = subprocess.Popen(self.as_user([self.path(program), *args]), env=env,
                                   cwd=self.folder, stdin=stdin, stdout=log,
                                   stderr=subprocess.STDOUT, preexec_fn=unlimited_core)
        process.log_path = log.name
        log.close()
        self.processes.append(process)
        return process

    def log_of(self, process):
        with open(process.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def read_memory(self, pid):
        """What another process of the user gets when it reads the program's memory: None when
        it could, else the error."""
        probe = ("import sys\n"
                 "try:\n"
                 "    with open('/proc/%d/maps') as m:\n"
                 "        start = int(m.readline().split('-')[0], 16)\n"
                 "    with open('/proc/%d/mem', 'rb') as f:\n"
                 "        f.seek(start)\n"
                 "        f.read(16)\n"
                 "except OSError as e:\n"
                 "    print(e.strerror)\n"
                 "    sys.exit(3)\n" % (pid, pid))
        result = subprocess.run(self.as_user(["/usr/bin/python3", "-c", probe]),
                                capture_output=True, timeout=TIMEOUT)
        if result.returncode == 0:
            return None
        if result.returncode != 3:
            raise AssertionError("the probe failed: " + result.stderr.decode())
        return result.stdout.decode().strip()

    def crash(self, process):
        """Sends the process the signal of a crash; returns (signal, whether a core was
        dumped)."""
        process.send_signal(signal.SIGSEGV)
        _, status = os.waitpid(process.pid, 0)
        process.returncode = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else \
            os.WEXITSTATUS(status)
        return (os.WTERMSIG(status) if os.WIFSIGNALED(status) else None,
                os.WIFSIGNALED(status) and os.WCOREDUMP(status))

    def core_files(self):
        return sorted(n for n in os.listdir(self.folder) if n.startswith("core"))

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
