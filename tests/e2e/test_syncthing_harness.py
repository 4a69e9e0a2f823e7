# SPDX-License-Identifier: GPL-3.0-or-later

"""The Syncthing pair the several-machines tests stand on, proved on notes files made by the
real sealbook-notes: a file saved on one side reaches the other whole, nothing but the notes
files syncs, and two versions saved while the link is cut end as the file and a conflict copy
holding the other side's bytes, on both sides. A test that fails leaves no instance running and
no home behind."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from desktop import TIMEOUT, program_folder
from syncthing import SyncthingPair

PASSWORD = "pässwörd"
CONFLICT_COPY = re.compile(r"^Vuvuzir1\.sync-conflict-(\d{8})-(\d{6})-([A-Z2-7]{7})\.dat$")


@unittest.skipUnless(shutil.which("syncthing"), "syncthing is not installed")
class SyncthingHarness(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sealbook-e2e-pair-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.dirs = {}
        for side in ("a", "b"):
            self.dirs[side] = os.path.join(self.root, side)
            os.mkdir(self.dirs[side])
        self.password_file = os.path.join(self.root, "password")
        # Private, as a user keeps it: the tool warns about a password file others can read.
        with open(os.open(self.password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w",
                  encoding="utf-8") as f:
            f.write(PASSWORD + "\n")
        self.pair = SyncthingPair(self.dirs["a"], self.dirs["b"]).__enter__()
        self.addCleanup(self.pair.__exit__, None, None, None)

    def path(self, side, name):
        return os.path.join(self.dirs[side], name)

    def tool(self, command, side, name, text=""):
        result = subprocess.run(
            [os.path.join(program_folder(), "sealbook-notes"), command, "--password-file",
             self.password_file, self.path(side, name)],
            input=text.encode("utf-8"), capture_output=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode("utf-8")

    def encode(self, side, name, text):
        self.tool("encode", side, name, text)
        with open(self.path(side, name), "rb") as f:
            return f.read()

    def decode(self, side, name):
        return self.tool("decode", side, name)

    def test_notes_saved_on_either_side_reach_the_other_and_nothing_else_does(self):
        first = self.encode("a", "Vuvuzir1.dat", "prima riga\nseconda riga\n")
        # The program's other files stay where they are.
        for name in ("DatiSys.dat", "appunti.txt", "sealbook"):
            with open(self.path("a", name), "wb") as f:
                f.write(b"solo qui\n")

        self.pair.wait_for_file("b", "Vuvuzir1.dat", content=first)
        self.assertEqual(self.decode("b", "Vuvuzir1.dat"), "prima riga\nseconda riga\n")

        # Back the other way, with the backups the save keeps.
        second = self.encode("b", "Vuvuzir1.dat", "terza riga\n")
        self.pair.wait_for_file("a", "Vuvuzir1.dat", content=second)
        self.pair.wait_for_file("a", "Vuvuzir1.Old", content=first)
        self.pair.wait_in_sync()
        self.assertEqual(self.decode("a", "Vuvuzir1.dat"), "terza riga\n")

        # In sync, so whatever has not crossed by now never will.
        visible = {side: sorted(n for n in os.listdir(self.dirs[side]) if not n.startswith("."))
                   for side in ("a", "b")}
        self.assertEqual(visible["b"], [n for n in visible["a"] if n.startswith("Vuvuzir")])
        self.assertIn("Vuvuzir1.Old", visible["b"])

    def test_versions_saved_apart_end_as_file_and_conflict_copy_on_both_sides(self):
        common = self.encode("a", "Vuvuzir1.dat", "riga comune\n")
        self.pair.wait_for_file("b", "Vuvuzir1.dat", content=common)
        self.pair.wait_in_sync()

        self.pair.pause()
        ours = self.encode("a", "Vuvuzir1.dat", "riga comune\nda A\n")
        # Syncthing keeps the newer version under the name: B's, so the outcome is known.
        hour_ago = time.time() - 3600
        os.utime(self.path("a", "Vuvuzir1.dat"), (hour_ago, hour_ago))
        theirs = self.encode("b", "Vuvuzir1.dat", "riga comune\nda B\n")
        self.assertNotEqual(ours, theirs)
        self.pair.resume()

        for side in ("a", "b"):
            self.pair.wait_for_file(side, "Vuvuzir1.sync-conflict-*.dat", content=ours)
        self.pair.wait_in_sync()

        short_ids = {self.pair.device_id(side)[:7] for side in ("a", "b")}
        for side in ("a", "b"):
            with self.subTest(side=side):
                copies = self.pair.files(side, "Vuvuzir1.sync-conflict-*")
                self.assertEqual(len(copies), 1, copies)
                match = CONFLICT_COPY.match(copies[0])
                self.assertIsNotNone(match, copies[0])
                self.assertIn(match.group(3), short_ids)
                with open(self.path(side, "Vuvuzir1.dat"), "rb") as f:
                    self.assertEqual(f.read(), theirs)
                with open(self.path(side, copies[0]), "rb") as f:
                    self.assertEqual(f.read(), ours)
                self.assertEqual(self.decode(side, copies[0]), "riga comune\nda A\n")
                self.assertEqual(self.decode(side, "Vuvuzir1.dat"), "riga comune\nda B\n")



@unittest.skipUnless(shutil.which("syncthing"), "syncthing is not installed")
class SyncthingCleanUp(unittest.TestCase):

    def test_a_failing_test_leaves_no_instance_and_no_home(self):
        root = tempfile.mkdtemp(prefix="sealbook-e2e-pair-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        dirs = [os.path.join(root, side) for side in ("a", "b")]
        for d in dirs:
            os.mkdir(d)
        with self.assertRaises(RuntimeError):
            with SyncthingPair(*dirs) as pair:
                processes = [pair.process(side) for side in ("a", "b")]
                homes = pair.root
                self.assertTrue(os.path.isdir(homes))
                raise RuntimeError("the test failed")
        for process in processes:
            self.assertIsNotNone(process.poll())
        self.assertFalse(os.path.exists(homes))


if __name__ == "__main__":
    unittest.main()
