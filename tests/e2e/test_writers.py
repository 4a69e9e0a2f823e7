# SPDX-License-Identifier: GPL-3.0-or-later

"""Two writers on one notes file: another program (sealbook-notes encode, a second window on the
same folder) saves the notes after this window read them. "Salva" asks before it replaces that
version; its default answer keeps the other's file, "S" (for "Si") replaces it, and the replaced
version stays as the backup. With no other writer nothing is asked."""

import os
import unittest

from Xlib import X, display as xdisplay

from desktop import MAIN, MESSAGE, PALE_BLUE, SealBookTestCase


class Writers(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)
        self.d.encode_notes("Vuvuzir.dat", "pw", "comune\n")

    def identity(self):
        info = os.stat(self.d.path("Vuvuzir.dat"))
        return (info.st_ino, info.st_mtime_ns, info.st_size)

    def notes(self, name="Vuvuzir.dat"):
        return self.d.decode_notes(name, "pw")

    def read_and_type(self, main, line):
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+End")
        self.d.type(line)

    def salva(self, main):
        self.d.click(main, "push button", "Salva")

    def answer(self, key):
        box = self.d.wait_window(MESSAGE)
        self.d.key(key)
        self.d.wait_gone(box)

    def raise_window(self, win):
        """Puts a window on top of the other, as a click on it would with a window manager."""
        connection = xdisplay.Display(self.d.display_name)
        try:
            connection.create_resource_object("window", win.id).configure(stack_mode=X.Above)
            connection.sync()
        finally:
            connection.close()
        self.d.focus(win)

    def test_salva_after_another_programs_save_asks_and_each_answer_gives_its_file(self):
        app, main = self.start_main()
        self.read_and_type(main, "dalla finestra")
        self.d.encode_notes("Vuvuzir.dat", "pw", "dalla riga di comando\n")

        self.salva(main)
        self.answer("Return")  # the default: do not replace
        self.assertEqual(self.notes(), "dalla riga di comando\n")
        self.assertTrue(self.d.running(app))

        self.salva(main)  # still the other's version on disk: asked again
        self.answer("s")
        self.d.wait_for(lambda: self.notes() == "comune\ndalla finestra\n",
                        "the window's notes saved")
        self.assertEqual(self.notes("Vuvuzir.Old"), "dalla riga di comando\n",
                         "the version replaced is kept as the backup")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_without_another_writer_nothing_is_asked(self):
        app, main = self.start_main()
        self.read_and_type(main, "aggiunta")
        before = self.identity()
        self.salva(main)
        self.d.wait_for(lambda: self.identity() != before, "the notes saved")
        self.assertEqual(self.notes(), "comune\naggiunta\n")
        self.assertEqual(self.d.find_windows(MESSAGE), [])
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_two_windows_on_one_folder(self):
        first_app = self.d.start()
        first = self.d.wait_window(MAIN)
        second_app = self.d.start()
        second = self.d.wait_for(
            lambda: [w for w in self.d.find_windows(MAIN) if w.id != first.id],
            "the second window")[0]

        # Both read the same notes; the second saves first, without a question.
        self.raise_window(first)
        self.read_and_type(first, "dalla prima")
        self.raise_window(second)
        self.read_and_type(second, "dalla seconda")
        before = self.identity()
        self.salva(second)
        self.d.wait_for(lambda: self.identity() != before, "the second window's save")
        self.assertEqual(self.d.find_windows(MESSAGE), [])
        self.assertEqual(self.notes(), "comune\ndalla seconda\n")

        # The first window's "Salva" would replace it: asked, No keeps it.
        self.raise_window(first)
        self.salva(first)
        self.answer("Return")
        self.assertEqual(self.notes(), "comune\ndalla seconda\n")
        self.salva(first)
        self.answer("s")
        self.d.wait_for(lambda: self.notes() == "comune\ndalla prima\n",
                        "the first window's save")
        self.assertEqual(self.notes("Vuvuzir.Old"), "comune\ndalla seconda\n")

        for win, app in ((first, first_app), (second, second_app)):
            self.raise_window(win)
            self.d.key("ctrl+x")  # both saved: nothing to lose, nothing asked
            self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
