# SPDX-License-Identifier: GPL-3.0-or-later

"""Two writers on one notes file: another program (sealbook-notes encode, a second window on the
same folder) saves the notes after this window read them. "Salva" reads that version and offers
to merge it: changes to different lines are combined and saved, changes to the same lines come
back into the editor between marker lines and nothing is written. A version the password does not
open can only be replaced, after a question whose default keeps it; the replaced version stays as
the backup. With no other writer nothing is asked."""

import os
import unittest

from desktop import MAIN, MESSAGE, PALE_BLUE, SealBookTestCase


class Writers(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)
        self.d.encode_notes("Vuvuzir.dat", "pw", "uno\ndue\ntre\n")

    def identity(self):
        info = os.stat(self.d.path("Vuvuzir.dat"))
        return (info.st_ino, info.st_mtime_ns, info.st_size)

    def notes(self, name="Vuvuzir.dat", password="pw"):
        return self.d.decode_notes(name, password)

    def read(self, main):
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)

    def type_at(self, where, text):
        """Types text at the start of the first line ("ctrl+Home") or the end of the last
        ("ctrl+End", then back over the final line break)."""
        self.d.key(where)
        if where == "ctrl+End":
            self.d.key("BackSpace")
        self.d.type(text)

    def salva(self, main):
        self.d.click(main, "push button", "Salva")

    def answer(self, key):
        box = self.d.wait_window(MESSAGE)
        text = self.d.control(box, "label").text
        self.d.key(key)
        self.d.wait_gone(box)
        return text

    def test_another_programs_save_of_other_lines_is_merged(self):
        app, main = self.start_main()
        self.read(main)
        self.type_at("ctrl+Home", "mio ")
        self.d.encode_notes("Vuvuzir.dat", "pw", "uno\ndue\ntre altrui\n")

        self.salva(main)
        question = self.answer("Return")  # the default: merge
        self.assertIn("modificato da un altro programma dopo la lettura", question)
        told = self.answer("Return")
        self.assertIn("insieme alle modifiche", told)
        self.assertEqual(self.notes(), "mio uno\ndue\ntre altrui\n")
        self.assertEqual(self.notes("Vuvuzir.Old"), "uno\ndue\ntre altrui\n")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_edits_of_the_same_line_come_back_marked_and_nothing_is_written(self):
        app, main = self.start_main()
        self.read(main)
        self.type_at("ctrl+Home", "mio ")
        self.d.encode_notes("Vuvuzir.dat", "pw", "uno altrui\ndue\ntre\n")
        theirs = self.identity()

        self.salva(main)
        self.answer("Return")
        self.d.wait_for(lambda: "<<<<<<< Versione di questa finestra" in self.editor_text(main),
                        "both versions between markers in the editor")
        text = self.editor_text(main)
        self.assertIn("mio uno\n=======", text)
        self.assertIn("uno altrui\n>>>>>>>", text)
        self.assertEqual(self.identity(), theirs, "nothing written")
        self.assertIn("1 punto", self.editor(main).description)

        # The user keeps one version and removes the markers: "Salva" saves without a question.
        self.d.key("ctrl+a")
        self.d.type("deciso\ndue\ntre")
        self.salva(main)
        self.d.wait_for(lambda: self.notes() == "deciso\ndue\ntre\n", "the decided notes saved")
        self.assertEqual(self.d.find_windows(MESSAGE), [])
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_a_version_the_password_does_not_open_is_only_replaced_when_asked(self):
        app, main = self.start_main()
        self.read(main)
        self.type_at("ctrl+End", " mio")
        self.d.encode_notes("Vuvuzir.dat", "altra", "di un altro\n")

        self.salva(main)
        question = self.answer("Return")  # the default: do not replace
        self.assertIn("la password inserita non lo apre", question)
        self.assertEqual(self.notes(password="altra"), "di un altro\n")
        self.salva(main)  # still the other's version on disk: asked again
        self.answer("s")
        self.d.wait_for(lambda: self.notes() == "uno\ndue\ntre mio\n", "the window's notes saved")
        self.assertEqual(self.notes("Vuvuzir.Old", "altra"), "di un altro\n",
                         "the version replaced is kept as the backup")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_without_another_writer_nothing_is_asked(self):
        app, main = self.start_main()
        self.read(main)
        self.type_at("ctrl+End", " aggiunta")
        before = self.identity()
        self.salva(main)
        self.d.wait_for(lambda: self.identity() != before, "the notes saved")
        self.assertEqual(self.notes(), "uno\ndue\ntre aggiunta\n")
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
        self.d.raise_window(first)
        self.read(first)
        self.type_at("ctrl+Home", "prima ")
        self.d.raise_window(second)
        self.read(second)
        self.type_at("ctrl+End", " seconda")
        before = self.identity()
        self.salva(second)
        self.d.wait_for(lambda: self.identity() != before, "the second window's save")
        self.assertEqual(self.d.find_windows(MESSAGE), [])
        self.assertEqual(self.notes(), "uno\ndue\ntre seconda\n")

        # The first window saw the file change under its edits, and says so.
        self.d.wait_for(lambda: "Salva" in self.editor(first).description,
                        "the first window's notice of the other save")
        # Its "Salva" merges the two: both edits on disk.
        self.d.raise_window(first)
        self.salva(first)
        self.answer("Return")
        self.answer("Return")
        self.d.wait_for(lambda: self.notes() == "prima uno\ndue\ntre seconda\n",
                        "both windows' edits saved")

        for win, app in ((first, first_app), (second, second_app)):
            self.d.raise_window(win)
            self.d.key("ctrl+x")  # both saved: nothing to lose, nothing asked
            self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
