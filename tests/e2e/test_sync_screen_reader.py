# SPDX-License-Identifier: GPL-3.0-or-later

"""The notice of a sync engine's conflict copy as Debian's screen reader, Orca, hears it: read
out when the group is read, as the wrong-password notice is, without the focus leaving the notes.
Orca listens on the driver's private accessibility bus with its debug log on; the log is the
proof. Needs Debian's orca, python3-gi, gir1.2-atspi-2.0, at-spi2-core and dbus."""

import unittest

from desktop import SealBookTestCase, scaled
from privacy_harness import ScreenReader, now_seconds


class ConflictNoticeSpoken(SealBookTestCase, unittest.TestCase):

    def test_orca_says_the_conflict_copy_when_the_group_is_read(self):
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        d.encode_notes("Vuvuzir.dat", "pw", "uno\ndue\n")
        d.encode_notes("Vuvuzir.sync-conflict-20261218-101500-ABCDEF7.dat", "pw", "uno\ntre\n")
        orca = ScreenReader(d)
        self.addCleanup(orca.kill)
        orca.wait_listening()

        app, main = self.start_main()
        d.wait_focus(main, "password text", "Inserire password")
        orca.wait_idle()
        d.type("pw")
        read_at = now_seconds()
        d.key("Return")
        editor = d.wait_focus(main, "text", " Personali ")
        d.wait_for(lambda: "copia in conflitto" in editor.description, "the notice on the notes")
        orca.wait_idle()
        d.close(main)
        self.ended_cleanly(app)

        spoken = orca.stop()
        said = "\n".join("%.2f %s" % line for line in spoken)
        told = [when for when, text in spoken if "copia in conflitto" in text]
        self.assertTrue(told, "Orca did not say the notice; it said:\n" + said)
        self.assertTrue(read_at <= told[0] < read_at + scaled(10),
                        "the notice at %.2f, Enter at %.2f:\n%s" % (told[0], read_at, said))


if __name__ == "__main__":
    unittest.main()
