# SPDX-License-Identifier: GPL-3.0-or-later

"""Turning a group to the strong coding and back, in the real program, with the real stretching."""

import os
import subprocess
import unittest

from desktop import MESSAGE, PALE_BLUE, PALE_RED, TIMEOUT, SealBookTestCase


class Coding(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        # No auto-close: every save and read of a strong file stretches the password.
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)

    def identity(self, name="Vuvuzir.dat"):
        info = os.stat(self.d.path(name))
        return (info.st_ino, info.st_mtime_ns, info.st_size)

    def coding_told_by_tool(self):
        result = self.d._run_tool(["check", "Vuvuzir.dat"], "pw", b"")
        return result.stdout.decode()

    def named(self, main, part):
        """A control whose accessible name holds part: what a screen reader says."""
        return [c for c in self.d.accessible_window(main).descendants() if part in (c.name or "")]

    def turn_and_save(self, main, told):
        """F9, "Sì" to the question, then "Salva": the file is written in the other coding."""
        self.d.key("F9")
        box = self.d.wait_window(MESSAGE)
        self.d.key("s")
        self.d.wait_gone(box)
        self.d.wait_for(lambda: self.named(main, told), "the group box to say %r" % told)
        before = self.identity()
        self.d.click(main, "push button", "Salva")
        self.d.wait_for(lambda: self.identity() != before, "the notes file to be saved")

    def read_again(self, main):
        self.d.key("F2")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.wait_for(lambda: self.editor_text(main) == "prima\nseconda\n",
                        "the notes read back")

    def test_a_group_turned_strong_and_back(self):
        self.d.encode_notes("Vuvuzir.dat", "pw", "prima\nseconda\n")
        self.assertEqual(self.coding_told_by_tool(), "coding: classic\n")
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.assertEqual(self.named(main, "codifica"), [], "a classic file names no coding")

        self.turn_and_save(main, "codifica classica, forte dal prossimo")
        self.assertEqual(self.coding_told_by_tool(), "coding: strong\n")
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(8), b"SBSTRONG")
        with open(self.d.path("Vuvuzir.Old"), "rb") as f:
            self.assertNotEqual(f.read(8), b"SBSTRONG", "the backup is the classic file")
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "prima\nseconda\n")
        self.assertIsNone(self.d.decode_notes("Vuvuzir.dat", "PW"), "exit 3: wrong password")

        self.read_again(main)
        self.d.wait_for(lambda: self.named(main, "Casa \u2013 codifica forte"),
                        "the group box to name the strong coding")

        self.turn_and_save(main, "codifica forte, classica dal prossimo")
        self.assertEqual(self.coding_told_by_tool(), "coding: classic\n")
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "prima\nseconda\n")
        self.read_again(main)
        self.assertEqual(self.named(main, "codifica forte"), [])

        self.d.close(main)
        self.ended_cleanly(app)

    def test_a_damaged_strong_file_shows_the_notice_and_nothing_else(self):
        password = os.path.join(self.d.root_dir, "strong-password")
        with open(os.open(password, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write("pw\n")
        subprocess.run([self.d.path("sealbook-notes"), "encode", "--coding", "strong",
                        "--password-file", password, self.d.path("Vuvuzir.dat")],
                       input=b"prima\nseconda\n", env=self.d.env(), timeout=TIMEOUT, check=True)
        with open(self.d.path("Vuvuzir.dat"), "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 1]))
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_RED)
        self.assertIn("Password non corretta", self.editor_text(main))
        self.assertNotIn("prima", self.editor_text(main))
        self.assertFalse(self.d.control(main, "push button", "Salva").enabled)
        self.d.close(main)
        self.ended_cleanly(app)

if __name__ == "__main__":
    unittest.main()
