"""Saves that fail for real: the error box, the text still in the editor, the old file whole."""

import os
import shutil
import subprocess
import unittest

from desktop import MESSAGE, Main, SealBookTestCase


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
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_full_disk(self):
        # The notes live on a small file system that is full; the program folder links to them.
        full = os.path.join(self.d.root_dir, "full")
        os.mkdir(full)
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root; the folder case covers the rest")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs",
                                  full], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", full])

        self.d.encode_notes("Vuvuzir.dat", "pw", "vecchi appunti\n")
        shutil.move(self.d.path("Vuvuzir.dat"), os.path.join(full, "Vuvuzir.dat"))
        os.symlink(os.path.join(full, "Vuvuzir.dat"), self.d.path("Vuvuzir.dat"))
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            old = f.read()
        with open(os.path.join(full, "riempitivo"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass

        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, Main.PALE_BLUE)
        self.save_and_expect_the_error_box(main, "nuovi appunti")
        with open(os.path.join(full, "Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(full)), ["Vuvuzir.dat", "riempitivo"])
        self.assertTrue(os.path.islink(self.d.path("Vuvuzir.dat")))
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "vecchi appunti\n")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
