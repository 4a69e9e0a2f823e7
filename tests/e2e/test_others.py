# SPDX-License-Identifier: GPL-3.0-or-later

"""What other users of the machine can leave in the notes' folder: a lock file of theirs held by
one of their programs, and a folder they may write with a link planted in it. The program must
not wait on the one, nor write through the other, and must tell the user."""

import fcntl
import os
import pwd
import struct
import unittest

from desktop import INFO, MAIN, MESSAGE, SealBookTestCase, scaled

PASSWORD = "giusta"
F_OFD_SETLK = 37  # Linux: an open-file-description lock, the kind both programs take


def hold_lock(path):
    """Takes the lock a save takes (an exclusive open-file-description lock) on the file, as
    another program would; the descriptor returned holds it."""
    fd = os.open(path, os.O_RDWR)
    fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
    return fd


class OtherUsers(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("only root can give files to another user")
        self.other = pwd.getpwnam("nobody")
        self.d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        self.d.encode_notes("Vuvuzir.dat", PASSWORD, "riga riservata\n")

    def test_another_users_lock_is_named_not_waited_on(self):
        d = self.d
        lock = d.path(".Vuvuzir.dat.lock")
        with open(lock, "a"):
            pass
        os.chown(lock, self.other.pw_uid, self.other.pw_gid)
        os.chmod(lock, 0o644)
        fd = hold_lock(lock)
        self.addCleanup(os.close, fd)
        app, main = self.start_main()
        self.read_notes(main, PASSWORD)
        # Told at once: sooner than the two seconds a lock of the user's own is waited for,
        # with a margin for a loaded machine.
        box = d.wait_window(MESSAGE, timeout=scaled(5))
        message = d.control(box, "label").text
        self.assertIn('"nobody"', message)
        self.assertIn(".Vuvuzir.dat.lock", message)
        d.key("Return")
        d.wait_gone(box)
        d.close(main)
        self.ended_cleanly(app)

    def test_link_planted_in_a_folder_others_may_write(self):
        d = self.d
        victim = os.path.join(d.root_dir, "script.sh")
        with open(victim, "w") as f:
            f.write("#!/bin/sh\necho mio\n")
        os.chmod(victim, 0o700)
        os.remove(d.path("DatiSys.dat"))
        os.symlink(victim, d.path("DatiSys.dat"))
        os.chown(d.folder, self.other.pw_uid, self.other.pw_gid)
        os.chmod(d.folder, 0o777)
        self.addCleanup(os.chmod, d.folder, 0o700)
        self.addCleanup(os.chown, d.folder, 0, 0)
        app = d.start()
        # Read through the link, the script holds no settings: the defaults show the
        # information window first; the notice comes once it is closed.
        info = d.wait_window(INFO)
        d.close(info)
        d.wait_gone(info)
        box = d.wait_window(MESSAGE)
        message = d.control(box, "label").text
        self.assertIn(d.folder.rstrip("/"), message)
        self.assertIn('"nobody"', message)
        d.key("Return")
        d.wait_gone(box)
        main = d.wait_window(MAIN)
        # A moved window is stored at the close: the settings are written, never through the
        # planted link.
        d.close(main)
        self.ended_cleanly(app)
        with open(victim) as f:
            self.assertEqual(f.read(), "#!/bin/sh\necho mio\n")
        self.assertEqual(os.stat(victim).st_mode & 0o777, 0o700)


if __name__ == "__main__":
    unittest.main()
