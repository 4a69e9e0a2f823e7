# SPDX-License-Identifier: GPL-3.0-or-later

"""Saves that fail for real: the error box, the text still in the editor, the old file whole."""

import errno
import math
import os
import subprocess
import unittest

from desktop import MAIN, MESSAGE, PALE_BLUE, SealBookTestCase, scaled


class SaveFailure(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)

    def save_and_expect_the_error_box(self, main, text):
        self.d.key("ctrl+End")
        self.d.type(text)
        self.d.click(main, "push button", "Salva")
        box = self.d.wait_window(MESSAGE)
        self.d.screenshot(os.path.join(self.d.log_dir, "error-box.png"))
        message = self.d.control(box, "label").text
        self.d.key("Return")
        self.d.wait_gone(box)
        # The text typed is still there to be saved elsewhere or again.
        self.assertIn(text, self.editor_text(main))
        self.assertEqual(self.editor_colour(main), PALE_BLUE)
        self.assertTrue(self.d.control(main, "push button", "Salva").enabled)
        return message

    def close_discarding_the_edits(self, app):
        """Ctrl+X with the text that could not be saved still in the editor: the program asks
        before it throws the text away, and closes once told to."""
        self.d.key("ctrl+x")
        self.d.wait_window(MESSAGE)
        self.d.key("s")
        self.ended_cleanly(app)

    def test_notes_file_that_is_a_folder(self):
        os.mkdir(self.d.path("Vuvuzir.dat"))
        with open(os.path.join(self.d.path("Vuvuzir.dat"), "dentro"), "w") as f:
            f.write("intatto")
        app, main = self.start_main()
        # A folder is no notes file: the group starts empty.
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        message = self.save_and_expect_the_error_box(main, "testo importante")
        self.assertEqual(message, self.d.path("Vuvuzir.dat") + ":\n" + os.strerror(errno.EISDIR))
        self.assertEqual(os.listdir(self.d.path("Vuvuzir.dat")), ["dentro"])
        self.assertEqual([n for n in os.listdir(self.d.folder) if n.endswith(".tmp")], [])
        self.close_discarding_the_edits(app)

    def test_full_disk(self):
        # The notes live where no write finds room; the program folder links to them.
        self.d.encode_notes("Vuvuzir.dat", "pw", "vecchi appunti\n")
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            old = f.read()
        full = self.d.full_folder("Vuvuzir.dat")
        held = sorted(os.listdir(full))

        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        message = self.save_and_expect_the_error_box(main, "nuovi appunti")
        self.assertEqual(message, self.d.path("Vuvuzir.dat") + ":\n" + self.d.full_folder_error)
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(full)), sorted(held + [".Vuvuzir.dat.lock"]),
                         "nothing left behind but the lock")
        self.assertTrue(os.path.islink(self.d.path("Vuvuzir.dat")))
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "vecchi appunti\n")
        self.close_discarding_the_edits(app)

    def backups(self):
        found = {}
        for name in self.d.notes_files():
            if not name.endswith(".dat"):
                with open(self.d.path(name), "rb") as f:
                    found[name] = f.read()
        return found

    # Saves that fail again and again (the user retrying on a full disk, the command-line tool
    # in a script) take no backup: every older version stays as it was.
    def test_repeated_failed_saves_leave_every_backup_as_it_was(self):
        for n in range(15):
            self.d.encode_notes("Vuvuzir.dat", "pw", "versione %d\n" % n)
        backups = self.backups()
        self.assertGreaterEqual(len(backups), 4, backups.keys())
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            notes = f.read()
        full = self.d.full_folder("Vuvuzir.dat")

        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+End")
        self.d.type("nuova riga")
        for attempt in range(4):
            self.d.click(main, "push button", "Salva")
            box = self.d.wait_window(MESSAGE)
            self.d.key("Return")
            self.d.wait_gone(box)
        password = os.path.join(self.d.root_dir, "pw")
        with open(password, "w") as f:
            f.write("pw\n")
        for attempt in range(3):
            result = subprocess.run(
                self.d.under_limits([self.d.path("sealbook-notes"), "encode", "--password-file",
                                     password, self.d.path("Vuvuzir.dat")]),
                input=b"da riga di comando\n", capture_output=True, env=self.d.env(),
                timeout=scaled(60))
            self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(self.backups(), backups)
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), notes)
        self.close_discarding_the_edits(app)

    def settings_on_a_full_file_system(self, close_seconds=600):
        # A stored left of -5 is moved to 0 at start-up, so the close must write the file.
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=1, CloseSeconds=close_seconds,
                              ShowInfo=0, FormLeft=-5, PanelHeight=92)
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            stored = f.read()
        full = self.d.full_folder("DatiSys.dat")
        return os.path.join(full, "DatiSys.dat"), stored

    def test_close_that_cannot_write_the_settings_keeps_the_window_until_asked_again(self):
        settings, stored = self.settings_on_a_full_file_system()
        app, main = self.start_main()
        self.d.close(main)
        box = self.d.wait_window(MESSAGE)
        self.assertEqual(self.d.control(box, "label").text,
                         self.d.path("DatiSys.dat") + ":\n" + self.d.full_folder_error)
        self.d.key("Return")
        self.d.wait_gone(box)
        self.assertTrue(self.d.running(app), "a close that could not store the settings "
                        "leaves the window open")
        self.assertTrue(self.d.find_windows(MAIN))
        # Asked again, nothing has changed since the failed attempt: the window closes.
        self.d.close(main)
        self.ended_cleanly(app)
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), stored)

    # Found by this suite: the error box of a failed close held the auto-close for as long as
    # it stayed open, the next tick never getting its close through.
    def test_auto_close_that_cannot_write_the_settings_ends_at_the_next_tick(self):
        settings, stored = self.settings_on_a_full_file_system(close_seconds=math.ceil(scaled(3)))
        app, main = self.start_main()
        self.d.wait_window(MESSAGE)  # the delay ran out and the close could not store
        # The box is left open, as an unattended program would leave it: the count has run
        # out, so the next tick closes again, now without anything to write.
        self.ended_cleanly(app, timeout=scaled(15))
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), stored)


if __name__ == "__main__":
    unittest.main()
