# SPDX-License-Identifier: GPL-3.0-or-later

"""A save whose very last step, the rename that puts the new notes file in place, fails: the
notes file and every backup stay byte for byte what they were, in the tool and in the window.
The failure is real, made by the kernel at strace's request."""

import os
import shutil
import subprocess
import unittest

from desktop import MAIN, MESSAGE, TIMEOUT, SealBookTestCase


def snapshot(folder):
    """Every notes file and backup of the folder with its bytes; the program's own hidden
    files (locks) aside."""
    found = {}
    for name in os.listdir(folder):
        if name.startswith("Vuvuzir"):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith((".tmp", ".keep")))


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class FailedRename(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa"], AutoClose=0, PanelHeight=92)
        # Three saves: the notes file, its .Old copy and one or two .Sv copies, all different.
        for text in ("primo\n", "secondo\n", "terzo\n"):
            self.d.encode_notes("Vuvuzir.dat", "pw", text)
        self.before = snapshot(self.d.folder)
        self.assertIn("Vuvuzir.Old", self.before)

    def failing_rename(self):
        """strace's words for: the third rename fails with EIO. A save makes its two backups by
        rename before the last one puts the new file in place; check_failed_rename() proves
        from the trace that the refused rename was that last one."""
        self.trace = os.path.join(self.d.log_dir, "renames.trace")
        return ["strace", "-f", "-qq", "-o", self.trace, "-e", "trace=rename,renameat,renameat2",
                "-e", "inject=rename,renameat,renameat2:error=EIO:when=3"]

    def check_failed_rename(self):
        with open(self.trace, encoding="utf-8", errors="replace") as f:
            refused = [line for line in f if "INJECTED" in line]
        self.assertEqual(len(refused), 1, refused)
        self.assertIn('"%s")' % self.d.path("Vuvuzir.dat"), refused[0])

    def test_tool(self):
        pw = os.path.join(self.d.root_dir, "password")
        with open(os.open(pw, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write("pw\n")
        # The leak checker cannot work under a tracer; everything else of the sanitizers does.
        env = {**self.d.env(), "ASAN_OPTIONS": "detect_leaks=0"}
        result = subprocess.run(
            self.failing_rename() + [self.d.path("sealbook-notes"), "encode", "--password-file",
                                     pw, self.d.path("Vuvuzir.dat")],
            input=b"quarto\n", capture_output=True, env=env, timeout=TIMEOUT)
        self.check_failed_rename()
        self.assertEqual(result.returncode, 2, result.stderr.decode())
        self.assertIn(os.strerror(5), result.stderr.decode())
        self.assertEqual(snapshot(self.d.folder), self.before)
        self.assertEqual(leftovers(self.d.folder), [])

    def test_window(self):
        app = self.d.start(wrapper=self.failing_rename(), env={"ASAN_OPTIONS": "detect_leaks=0"})
        main = self.d.wait_window(MAIN)
        self.read_notes(main, "pw")
        self.d.wait_for(lambda: "terzo" in self.editor_text(main), "the notes read")
        self.d.key("ctrl+End")
        self.d.type("quarto")
        self.d.click(main, "push button", "Salva")
        box = self.d.wait_window(MESSAGE)
        self.assertIn(os.strerror(5), self.d.control(box, "label").text)
        self.d.key("Return")
        self.d.wait_gone(box)
        self.check_failed_rename()
        self.assertIn("quarto", self.editor_text(main))
        self.assertEqual(snapshot(self.d.folder), self.before)
        self.assertEqual(leftovers(self.d.folder), [])
        self.d.key("ctrl+x")
        self.d.wait_window(MESSAGE)
        self.d.key("s")
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
