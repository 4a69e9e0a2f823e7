"""Saves that fail for real: the error box, the text still in the editor, the old file whole."""

import os
import shutil
import subprocess
import unittest

from desktop import MAIN, MESSAGE, Main, SealBookTestCase


class SaveFailure(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)

    def save_and_expect_the_error_box(self, main, text):
        self.d.key("ctrl+End")
        self.d.type(text)
        self.d.click(main, *Main.SALVA)
        box = self.d.wait_window(MESSAGE)
        self.d.screenshot(os.path.join(self.d.log_dir, "error-box.png"))
        self.d.key("Return")
        self.d.wait_gone(box)
        # The text typed is still there to be saved elsewhere or again.
        self.d.click(main, *Main.EDITOR)
        self.d.key("ctrl+a")
        self.assertIn(text, self.d.copied_by(lambda: self.d.key("F7")))
        self.assertEqual(self.editor_colour(main), Main.PALE_BLUE)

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
        self.wait_editor_colour(main, Main.PALE_BLUE)
        self.save_and_expect_the_error_box(main, "testo importante")
        self.assertEqual(os.listdir(self.d.path("Vuvuzir.dat")), ["dentro"])
        self.assertEqual([n for n in os.listdir(self.d.folder) if n.endswith(".tmp")], [])
        self.close_discarding_the_edits(app)

    def small_full_file_system(self, *names):
        """Moves the named files of the program folder onto a small tmpfs, links them back and
        fills the tmpfs up. Skips the test where no tmpfs can be mounted (not root)."""
        full = os.path.join(self.d.root_dir, "full")
        os.mkdir(full)
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root; the folder case covers the rest")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs",
                                  full], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", full])
        for name in names:
            shutil.move(self.d.path(name), os.path.join(full, name))
            os.symlink(os.path.join(full, name), self.d.path(name))
        with open(os.path.join(full, "riempitivo"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass
        return full

    def test_full_disk(self):
        # The notes live on a small file system that is full; the program folder links to them.
        self.d.encode_notes("Vuvuzir.dat", "pw", "vecchi appunti\n")
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            old = f.read()
        full = self.small_full_file_system("Vuvuzir.dat")

        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, Main.PALE_BLUE)
        self.save_and_expect_the_error_box(main, "nuovi appunti")
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(full)),
                         [".Vuvuzir.dat.lock", "Vuvuzir.dat", "riempitivo"])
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
        full = self.small_full_file_system("Vuvuzir.dat")

        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, Main.PALE_BLUE)
        self.d.key("ctrl+End")
        self.d.type("nuova riga")
        for attempt in range(4):
            self.d.click(main, *Main.SALVA)
            box = self.d.wait_window(MESSAGE)
            self.d.key("Return")
            self.d.wait_gone(box)
        password = os.path.join(self.d.root_dir, "pw")
        with open(password, "w") as f:
            f.write("pw\n")
        for attempt in range(3):
            result = subprocess.run(
                [self.d.path("sealbook-notes"), "encode", "--password-file", password,
                 self.d.path("Vuvuzir.dat")],
                input=b"da riga di comando\n", capture_output=True, env=self.d.env(), timeout=60)
            self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(self.backups(), backups)
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), notes)
        self.close_discarding_the_edits(app)

    def settings_on_a_full_file_system(self, close_seconds=600):
        # A stored left of -5 is moved to 0 at start-up, so the close must write the file.
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=1, CloseSeconds=close_seconds,
                              ShowInfo=0,
                              FormLeft=-5, PanelHeight=92)
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            stored = f.read()
        full = self.small_full_file_system("DatiSys.dat")
        return os.path.join(full, "DatiSys.dat"), stored

    def test_close_that_cannot_write_the_settings_keeps_the_window_until_asked_again(self):
        settings, stored = self.settings_on_a_full_file_system()
        app, main = self.start_main()
        self.d.close(main)
        box = self.d.wait_window(MESSAGE)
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
        settings, stored = self.settings_on_a_full_file_system(close_seconds=3)
        app, main = self.start_main()
        self.d.wait_window(MESSAGE)  # the delay ran out and the close could not store
        # The box is left open, as an unattended program would leave it: the count has run
        # out, so the next tick closes again, now without anything to write.
        self.ended_cleanly(app, timeout=15)
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), stored)


if __name__ == "__main__":
    unittest.main()
