# SPDX-License-Identifier: GPL-3.0-or-later

"""Both programs' memory, where the password and the notes are, out of other processes' reach.

Each program runs as an ordinary user (nobody, when the tests run as root: root may read any
process) from that user's own program folder, under "ulimit -c unlimited". Another process of
the same user tries to read the running program's memory through /proc/PID/mem, as a memory
scraper or a debugger would, and fails; a crash writes no core file. The desktop program is
then closed normally, and its leak check at exit still reports nothing.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from desktop import MAIN, PALE_BLUE, SealBookTestCase, program_folder, scaled
from privacy_harness import OrdinaryUser

PASSWORD = "giusta"


class MemoryPrivacy(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.user = OrdinaryUser(self.d, program_folder())
        self.addCleanup(self.user.close)
        self.d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        shutil.copy2(self.d.path("DatiSys.dat"), self.user.path("DatiSys.dat"))
        self.user.give("DatiSys.dat")

    def assert_unreadable(self, process):
        # The probe first reads a process of the same user that does not protect itself: only
        # where it can is the program's refusal its own doing (Yama, for one, keeps every
        # process of a user out of the others').
        control = subprocess.Popen(self.user.as_user(["sleep", "60"]))
        self.addCleanup(control.wait)
        self.addCleanup(control.kill)
        refused = self.user.read_memory(control.pid)
        if refused is not None:
            self.skipTest("this system keeps a user's processes out of each other's memory "
                          "already: " + refused)
        error = self.user.read_memory(process.pid)
        self.assertIsNotNone(error, "another process of the user read the program's memory")
        self.assertIn("Permission denied", error)

    def assert_crash_leaves_no_core(self, process):
        died_of, dumped = self.user.crash(process)
        self.assertEqual(died_of, signal.SIGSEGV)
        self.assertFalse(dumped, "a core was dumped")
        self.assertEqual(self.user.core_files(), [])

    def main_window(self):
        """The main window once shown. A program of another user cannot join this process's
        accessibility bus, so the window is awaited on the X server alone."""
        return self.d.wait_for(lambda: (self.d.find_windows(MAIN) or [None])[-1],
                               "the main window")

    def test_desktop_program(self):
        app = self.user.start("sealbook")
        main = self.main_window()
        self.assert_unreadable(app)
        self.d.close(main)
        self.assertEqual(self.d.wait_exit(app), 0, self.user.log_of(app))
        for alarm in ("AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.assertNotIn(alarm, self.user.log_of(app))
        self.d.wait_gone(main)

        crashing = self.user.start("sealbook")
        self.main_window()
        self.assert_crash_leaves_no_core(crashing)

    def test_command_line_tool(self):
        with open(self.user.path("password"), "w") as f:
            f.write(PASSWORD + "\n")
        self.user.give("password")

        def waiting_for_its_input():
            # It has read the password and waits for the notes to code on its input.
            tool = self.user.start("sealbook-notes", "encode", "--password-file", "password",
                                   "Vuvuzir.dat", stdin=subprocess.PIPE)
            self.d.wait_for(lambda: tool.poll() is not None or _reads_stdin(tool.pid),
                            "sealbook-notes to wait for its input")
            return tool

        tool = waiting_for_its_input()
        self.assert_unreadable(tool)
        tool.stdin.write(b"riga riservata\n")
        tool.stdin.close()
        self.assertEqual(self.d.wait_exit(tool), 0, self.user.log_of(tool))
        self.assertNotIn("Sanitizer", self.user.log_of(tool))

        crashing = waiting_for_its_input()
        self.assert_crash_leaves_no_core(crashing)
        crashing.stdin.close()


# Lines the notes are made of: distinct, and unlike anything else in the process.
NOTES = ["appunto riservato %03d kzq%05d" % (i, (i * 7919) % 100000) for i in range(300)]
PREFIXES = ("appunto riservato ".encode("utf-8"), "appunto riservato ".encode("utf-16-le"))


def lines_in_memory(pid):
    """The notes lines found in the process's memory, in UTF-8 or UTF-16, read as root reads
    it (/proc/PID/mem through ptrace permission): only pages that are there, of mappings that
    are not files, and not the sanitizer's terabytes of reserved shadow."""
    page = os.sysconf("SC_PAGE_SIZE")
    found = set()
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/pagemap" % pid, "rb") as pagemap, \
            open("/proc/%d/mem" % pid, "rb", buffering=0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            path = fields[5] if len(fields) > 5 else ""
            if "r" not in fields[1] or (path and not path.startswith("[")) or \
                    end - start > (4 << 30):
                continue
            pagemap.seek(start // page * 8)
            entries = pagemap.read((end - start) // page * 8)
            first = None
            for i in range(len(entries) // 8 + 1):
                present = i < len(entries) // 8 and \
                    int.from_bytes(entries[i * 8:i * 8 + 8], "little") >> 63
                if present and first is None:
                    first = i
                elif not present and first is not None:
                    try:
                        mem.seek(start + first * page)
                        chunk = mem.read((i - first) * page)
                    except OSError:
                        chunk = b""
                    for prefix in PREFIXES:
                        at = chunk.find(prefix)
                        while at >= 0:
                            unit = 2 if prefix == PREFIXES[1] else 1
                            text = chunk[at:at + 40 * unit].decode(
                                "utf-16-le" if unit == 2 else "utf-8", "replace")
                            found.update(n for n in NOTES if text.startswith(n))
                            at = chunk.find(prefix, at + 1)
                    first = None
    return found


class NotesLeaveNoTrace(SealBookTestCase, unittest.TestCase):
    """Read, then the notes leave the editor: no line of them stays anywhere in the process,
    accessibility on (as a screen reader's user has it), the program still running."""

    def read_the_notes(self):
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        d.encode_notes("Vuvuzir.dat", PASSWORD, "".join(n + "\n" for n in NOTES))
        app, main = self.start_main()
        self.read_notes(main, PASSWORD)
        # Not read back through the accessibility bus: what a screen reader is handed stays in
        # the bus library's cache of messages, which the program cannot reach (see README).
        self.wait_editor_colour(main, PALE_BLUE)
        d.wait_for(lambda: lines_in_memory(app.pid), "the scan to see the notes while shown")
        return app, main

    def assert_no_trace(self, app, main, what):
        left = lines_in_memory(app.pid)
        print("%s: %d of %d lines left in memory" % (what, len(left), len(NOTES)))
        self.assertEqual(sorted(left), [], what)
        self.d.close(main)
        self.ended_cleanly(app)

    def test_after_salva(self):
        app, main = self.read_the_notes()
        self.d.click(main, "push button", "Salva")
        self.d.wait_for(lambda: not self.d.control(main, "push button", "Salva").enabled,
                        "the save to end")
        self.assert_no_trace(app, main, "after Salva")

    def test_after_reading_another_group(self):
        app, main = self.read_the_notes()
        self.d.click(main, "radio button", "Lavoro")
        self.d.wait_for(lambda: self.d.control(main, "radio button", "Lavoro").checked,
                        "the other group")
        self.wait_editor_colour(main, PALE_BLUE)
        self.assert_no_trace(app, main, "after reading another group")


class RefusedProtection(unittest.TestCase):
    """A system that refuses the protection (a sandbox filtering prctl): each program says why
    and stops before it holds a password, without a crash."""

    def run_refused(self, program, *args):
        env = dict(os.environ)
        env["LD_PRELOAD"] = os.environ["SEALBOOK_REFUSE_PROTECTION"]
        # The sanitizer runtime would insist on coming first in the list of libraries.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "detect_leaks=1") + \
            ":verify_asan_link_order=0"
        env["QT_QPA_PLATFORM"] = "offscreen"
        with tempfile.TemporaryDirectory() as home:
            env["HOME"] = home
            return subprocess.run([os.path.join(program_folder(), program), *args], env=env,
                                  cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=scaled(60))

    def test_each_program_says_why_and_stops(self):
        for program, args, status in (("sealbook", (), 1),
                                      ("sealbook-notes", ("check", "Vuvuzir.dat"), 2)):
            with self.subTest(program):
                done = self.run_refused(program, *args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("cannot keep other processes out of this one's memory",
                              done.stderr)
                self.assertNotIn("Sanitizer", done.stderr)
                self.assertNotIn("Password", done.stderr)


def _reads_stdin(pid):
    """Whether the process sleeps in a read of its standard input."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        # Only root may look into a process that keeps others out: sleeping has to do.
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"
    # read(2) is system call 0 on x86-64; its first argument is the file descriptor.
    return len(fields) > 1 and fields[0] == "0" and int(fields[1], 16) == 0


if __name__ == "__main__":
    unittest.main()
