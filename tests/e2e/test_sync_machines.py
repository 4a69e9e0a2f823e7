# SPDX-License-Identifier: GPL-3.0-or-later

"""Notes kept on two machines by a real sync engine: two Syncthing instances on the loopback
address share the notes between two program folders. Saved on both sides while the link is cut,
the notes meet as the file and a conflict copy; the window finds the copy when the group is
read, merges it, and once saved sets it aside, and Syncthing carries the merged notes to the
other side. Two windows, one on each side, editing different lines and saving in turn end with
both edits on both sides."""

import os
import shutil
import subprocess
import unittest

from desktop import MAIN, MESSAGE, PALE_BLUE, TIMEOUT, SealBookTestCase
from syncthing import SyncthingPair

BASE = "uno\ndue\ntre\n"
COPY = "Vuvuzir.sync-conflict-*.dat"


@unittest.skipUnless(shutil.which("syncthing"), "syncthing is not installed")
class SyncMachines(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa"], AutoClose=0, PanelHeight=92)
        # The other machine: a program folder of its own, with the same program and settings.
        self.other = os.path.join(self.d.root_dir, "altra-macchina")
        os.mkdir(self.other)
        for name in ("sealbook", "sealbook-notes", "InfoApp.rtf", "DatiSys.dat"):
            shutil.copy2(self.d.path(name), os.path.join(self.other, name))
        self.dirs = {"a": self.d.folder, "b": self.other}
        self.pair = SyncthingPair(self.d.folder, self.other, log_dir=self.d.log_dir).__enter__()
        self.addCleanup(self.pair.__exit__, None, None, None)
        self.encode("a", BASE)
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("b"), BASE)

    def tool(self, side, command, name="Vuvuzir.dat", text=""):
        pw = os.path.join(self.d.root_dir, "password")
        with open(os.open(pw, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write("pw\n")
        result = subprocess.run(
            [self.d.path("sealbook-notes"), command, "--password-file", pw,
             os.path.join(self.dirs[side], name)],
            input=text.encode("utf-8"), capture_output=True, env=self.d.env(), timeout=TIMEOUT)
        return result

    def encode(self, side, text):
        result = self.tool(side, "encode", text=text)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def decode(self, side, name="Vuvuzir.dat"):
        result = self.tool(side, "decode", name)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None

    def start_window(self, side):
        known = {w.id for w in self.d.find_windows(MAIN)}
        app = self.d.start(os.path.join(self.dirs[side], "sealbook"))
        win = self.d.wait_for(
            lambda: [w for w in self.d.find_windows(MAIN) if w.id not in known],
            "the window of side %s" % side)[0]
        return app, win

    def read(self, main):
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)

    def answer(self):
        box = self.d.wait_window(MESSAGE)
        self.d.key("Return")
        self.d.wait_gone(box)

    def test_a_conflict_copy_is_found_merged_and_carried_back(self):
        self.pair.pause()
        self.encode("a", "uno da questa\ndue\ntre\n")
        self.encode("b", "uno\ndue\ntre dall'altra\n")
        # This side's save is the older one: Syncthing keeps the other's as the file.
        older = os.stat(self.d.path("Vuvuzir.dat")).st_mtime - 3600
        os.utime(self.d.path("Vuvuzir.dat"), (older, older))
        self.pair.resume()
        copy = self.pair.wait_for_file("a", COPY)
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("a"), "uno\ndue\ntre dall'altra\n")
        self.assertEqual(self.decode("a", os.path.basename(copy)), "uno da questa\ndue\ntre\n")

        app, main = self.start_window("a")
        self.read(main)
        self.d.wait_for(lambda: "copia in conflitto" in self.editor(main).description,
                        "the notice of the conflict copy")
        self.d.key("ctrl+u")
        self.d.wait_for(lambda: self.editor_text(main) == "uno da questa\ndue\ntre dall'altra\n",
                        "the copy merged into the notes")
        self.d.click(main, "push button", "Salva")
        self.d.wait_for(lambda: self.decode("a") == "uno da questa\ndue\ntre dall'altra\n",
                        "the merged notes saved")
        self.assertEqual(self.pair.files("a", COPY), [])
        self.assertEqual(self.pair.files("a", COPY + ".unita"), [os.path.basename(copy) + ".unita"])

        # The engine carries the merged notes, and the copy set aside, to the other machine.
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("b"), "uno da questa\ndue\ntre dall'altra\n")
        self.assertEqual(self.pair.files("b", COPY), [])
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_two_machines_editing_different_lines_end_with_both_edits(self):
        app_a, win_a = self.start_window("a")
        app_b, win_b = self.start_window("b")
        self.d.raise_window(win_a)
        self.read(win_a)
        self.d.key("ctrl+Home")
        self.d.type("qui ")
        self.d.raise_window(win_b)
        self.read(win_b)
        self.d.key("ctrl+End")
        self.d.key("BackSpace")
        self.d.type(" laggiu")

        # This machine saves first; the engine brings its notes under the other window's edits.
        self.d.raise_window(win_a)
        self.d.click(win_a, "push button", "Salva")
        self.d.wait_for(lambda: self.decode("a") == "qui uno\ndue\ntre\n", "side a saved")
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("b"), "qui uno\ndue\ntre\n")
        self.d.wait_for(lambda: "Salva" in self.editor(win_b).description,
                        "the other window's notice of the new version")

        # The other window's "Salva" merges, and the engine brings both edits back.
        self.d.raise_window(win_b)
        self.d.click(win_b, "push button", "Salva")
        self.answer()  # merge, the default
        self.answer()  # both kept: told so
        both = "qui uno\ndue\ntre laggiu\n"
        self.d.wait_for(lambda: self.decode("b") == both, "side b saved with both edits")
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("a"), both)
        for win, app in ((win_a, app_a), (win_b, app_b)):
            self.d.raise_window(win)
            self.d.key("ctrl+x")
            self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
