# SPDX-License-Identifier: GPL-3.0-or-later

"""Reading, saving, searching and copying notes as a user does, in the real program."""

import os
import unittest

from desktop import MESSAGE, PALE_BLUE, PALE_RED, PROMPT, SealBookTestCase


class Notes(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        # No auto-close: these tests take their time on a loaded machine.
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, PanelHeight=92)

    def notes_bytes(self, name="Vuvuzir.dat"):
        with open(self.d.path(name), "rb") as f:
            return f.read()

    def copied(self):
        return self.d.copied_by(lambda: self.d.key("F7"))

    def identity(self, name="Vuvuzir.dat"):
        """Changes with every save, even of the same bytes: a save puts a new file in place."""
        try:
            info = os.stat(self.d.path(name))
        except FileNotFoundError:
            return None
        return (info.st_ino, info.st_mtime_ns, info.st_size)

    def wait_saved(self, before, name="Vuvuzir.dat"):
        self.d.wait_for(lambda: self.identity(name) not in (None, before),
                        "the notes file to be saved")

    def test_wrong_then_right_password_colours_the_editor(self):
        self.d.encode_notes("Vuvuzir.dat", "giusta", "riga uno\nriga due\n")
        app, main = self.start_main()
        self.read_notes(main, "sbagliata")
        self.wait_editor_colour(main, PALE_RED)
        self.assertIn("Password non corretta", self.editor_text(main))
        self.assertFalse(self.d.control(main, "push button", "Salva").enabled,
                         "nothing read, nothing to save")

        # The password field keeps the focus for a second try.
        self.assertTrue(self.d.control(main, "password text", "Inserire password").focused)
        self.d.key("ctrl+a")
        self.d.type("giusta")
        self.d.key("Return")
        self.wait_editor_colour(main, PALE_BLUE)
        self.assertEqual(self.editor_text(main).splitlines(), ["riga uno", "riga due"])
        self.assertTrue(self.d.control(main, "push button", "Salva").enabled)

        self.d.close(main)  # the close box
        self.ended_cleanly(app)

    def test_save_keeps_backups_of_the_previous_notes(self):
        self.d.encode_notes("Vuvuzir.dat", "pw", "prima\nseconda\n")
        first = self.notes_bytes()
        first_identity = self.identity()
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        # The editor holds each line closed by a break, so the end is the start of a new line.
        self.d.key("ctrl+End")
        self.d.type("terza")
        self.d.click(main, "push button", "Salva")  # same password: no question
        self.wait_saved(first_identity)
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "prima\nseconda\nterza\n")
        self.assertEqual(self.notes_bytes("Vuvuzir.Old"), first)
        backups = [n for n in self.d.notes_files() if n.startswith("Vuvuzir.Sv")]
        self.assertEqual(len(backups), 1, self.d.notes_files())
        self.assertEqual(self.notes_bytes(backups[0]), first)
        # The save empties the editor and goes back to the information page.
        self.d.wait_for(lambda: not self.editor(main).showing,
                        "the information page after the save")
        self.assertEqual(self.editor_text(main), "")
        self.assertTrue(self.d.control(main, "label", "I tuoi appunti al sicuro!").showing)

        second = self.notes_bytes()
        second_identity = self.identity()
        self.d.key("F2")
        self.wait_editor_colour(main, PALE_BLUE)
        self.assertEqual(self.editor_text(main).splitlines(), ["prima", "seconda", "terza"])
        self.d.click(main, "push button", "Salva")
        self.wait_saved(second_identity)
        self.assertEqual(self.notes_bytes("Vuvuzir.Old"), second)
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "prima\nseconda\nterza\n")

        self.d.click(main, "push button", "Chiudi")
        self.ended_cleanly(app)

    def test_password_change_question_answered_no_then_ok(self):
        self.d.encode_notes("Vuvuzir.dat", "vecchia", "appunti\n")
        before = self.notes_bytes()
        before_identity = self.identity()
        app, main = self.start_main()
        self.read_notes(main, "vecchia")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+End", "BackSpace")
        self.d.type(" modificati")
        # Reading hid the password prompt; the link brings it back.
        self.assertFalse(self.d.control(main, "password text", "Inserire password").showing)
        self.d.click(main, "link", "Mostra password")
        self.d.click(main, "password text", "Inserire password")
        self.d.key("ctrl+a")
        self.d.type("nuova")

        self.d.click(main, "push button", "Salva")
        question = self.d.wait_window(MESSAGE)
        self.d.key("Escape")  # No
        self.d.wait_gone(question)
        self.assertEqual(self.notes_bytes(), before)
        self.assertEqual(self.d.notes_files(), ["Vuvuzir.dat"])
        self.assertEqual(self.editor_text(main).splitlines(), ["appunti modificati"])

        self.d.click(main, "push button", "Salva")
        question = self.d.wait_window(MESSAGE)
        self.assertEqual(self.d.control(question, "label").text, "Confermi cambio password")
        self.d.key("Return")  # OK, the default button
        self.d.wait_gone(question)
        self.wait_saved(before_identity)
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "nuova"), "appunti modificati\n")
        self.assertIsNone(self.d.decode_notes("Vuvuzir.dat", "vecchia"))
        self.assertEqual(self.notes_bytes("Vuvuzir.Old"), before)

        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_ctrl_x_in_the_editor_closes_without_saving(self):
        self.d.encode_notes("Vuvuzir.dat", "pw", "da non perdere\n")
        before = self.notes_bytes()
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+a")  # a selection that Ctrl+X would cut in a plain editor
        self.d.key("ctrl+x")
        self.ended_cleanly(app)
        self.assertEqual(self.notes_bytes(), before)
        self.assertEqual(self.d.notes_files(), ["Vuvuzir.dat"])

    def test_search_with_ctrl_f_and_f3_and_copy_with_f7(self):
        self.d.encode_notes("Vuvuzir.dat", "pw",
                            "alfa Casa\nbeta\n" + "riempitivo\n" * 40 + "gamma CASA e cAsA\n")
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)

        self.d.key("ctrl+f")
        prompt = self.d.wait_window(PROMPT)
        self.d.type("casa")
        self.d.key("Return")
        self.d.wait_gone(prompt)
        self.assertEqual(self.copied(), "Casa")
        for expected in ("CASA", "cAsA"):
            self.d.key("F3")
            self.assertEqual(self.copied(), expected)
        self.d.key("F3")  # nothing further: the selection stays
        self.assertEqual(self.copied(), "cAsA")

        # A new search offers the previous word and starts again from the top.
        self.d.key("ctrl+f")
        prompt = self.d.wait_window(PROMPT)
        self.d.key("Return")
        self.d.wait_gone(prompt)
        self.assertEqual(self.copied(), "Casa")

        # A cancelled prompt changes nothing.
        self.d.key("ctrl+f")
        prompt = self.d.wait_window(PROMPT)
        self.d.type("beta")
        self.d.key("Escape")
        self.d.wait_gone(prompt)
        self.d.key("F3")
        self.assertEqual(self.copied(), "CASA")

        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_save_through_a_link_keeps_the_link(self):
        # Notes kept in a synced folder, linked into the program folder.
        synced = os.path.join(self.d.root_dir, "synced")
        os.mkdir(synced)
        self.d.encode_notes("Vuvuzir.dat", "pw", "prima\n")
        os.rename(self.d.path("Vuvuzir.dat"), os.path.join(synced, "Vuvuzir.dat"))
        os.symlink(os.path.join(synced, "Vuvuzir.dat"), self.d.path("Vuvuzir.dat"))
        before = self.notes_bytes()
        before_identity = self.identity()
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+End")
        self.d.type("seconda")
        self.d.click(main, "push button", "Salva")
        self.wait_saved(before_identity)
        self.assertTrue(os.path.islink(self.d.path("Vuvuzir.dat")), "the link was replaced")
        self.assertEqual(self.d.decode_notes("Vuvuzir.dat", "pw"), "prima\nseconda\n")
        # Beside the notes only the lock that every read and save takes.
        self.assertEqual(sorted(os.listdir(synced)), [".Vuvuzir.dat.lock", "Vuvuzir.dat"])
        self.assertEqual(self.notes_bytes("Vuvuzir.Old"), before)
        self.d.key("ctrl+x")
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
