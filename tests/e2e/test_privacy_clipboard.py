# SPDX-License-Identifier: GPL-3.0-or-later

"""The notes on the clipboard and the primary selection, as other programs see them.

The real program copies the notes (F7) and has them selected in the editor (which X offers as
the primary selection); a clipboard manager of the test's own runs beside it, speaking the
freedesktop protocol: at exit a program hands it the clipboard (SAVE_TARGETS), and it keeps
everything it is given. While the program runs, both selections carry the mark that tells
clipboard managers to keep a secret out of their history; after every way of closing the main
window, neither the clipboard, the primary selection nor the manager holds the notes. A text
that another program copied meanwhile stays where it is.
"""

import unittest

from desktop import PALE_BLUE, SealBookTestCase
from privacy_harness import ClipboardManager, OtherProgramCopies

PASSWORD = "giusta"
NOTES = ["Codice della cassaforte 4711", "Seconda riga riservata"]
HINT = "x-kde-passwordManagerHint"


def holds_notes(text):
    return text is not None and any(line in text for line in NOTES)


class ClipboardPrivacy(SealBookTestCase, unittest.TestCase):

    def copy_the_notes(self, close_seconds=900):
        """Starts the program with a clipboard manager beside it, reads the notes, selects them
        all in the editor and copies them with F7; returns (app, main window)."""
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=1, CloseSeconds=close_seconds,
                         ShowInfo=0)
        d.encode_notes("Vuvuzir.dat", PASSWORD, "".join(line + "\n" for line in NOTES))
        self.manager = ClipboardManager(d.display_name)
        self.addCleanup(self.manager.close)
        app, main = self.start_main()
        self.read_notes(main, PASSWORD)
        self.wait_editor_colour(main, PALE_BLUE)

        d.key("ctrl+a")
        d.wait_for(lambda: holds_notes(d.clipboard(selection="PRIMARY")),
                   "the selected notes offered as the primary selection")
        copied = d.copied_by(lambda: d.key("F7"))
        self.assertEqual(copied.replace("\r\n", "\n"), "".join(l + "\n" for l in NOTES))
        for selection in ("CLIPBOARD", "PRIMARY"):
            self.assertEqual(d.clipboard(selection=selection, target=HINT), "secret",
                             "the %s's mark for clipboard managers" % selection)
        return app, main

    def assert_nothing_left(self):
        for selection in ("CLIPBOARD", "PRIMARY"):
            text = self.d.clipboard(selection=selection)
            self.assertFalse(holds_notes(text), "the %s still offers %r" % (selection, text))
        self.assertFalse(any(holds_notes(t) for t in self.manager.saved),
                         "the clipboard manager was handed %r" % self.manager.saved)

    def test_selection_lists_the_mark_to_its_first_request(self):
        """A clipboard manager asks for the formats first: the mark must be among them before
        anyone has read the text."""
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        d.encode_notes("Vuvuzir.dat", PASSWORD, "".join(line + "\n" for line in NOTES))
        app, main = self.start_main()
        self.read_notes(main, PASSWORD)
        self.wait_editor_colour(main, PALE_BLUE)
        d.key("ctrl+a")
        d.wait_for(lambda: d.targets("PRIMARY") is not None, "the program to own the selection")
        self.assertIn(HINT, d.targets("PRIMARY"))
        d.close(main)
        self.ended_cleanly(app)

    def leave_the_editor(self, leave):
        """Copies the notes, makes them leave the editor with "Salva", a wrong password or the
        read of another group: neither the clipboard nor the primary selection gives them out
        while the program goes on running."""
        d = self.d
        app, main = self.copy_the_notes()
        leave(main)
        d.wait_for(lambda: not holds_notes(d.clipboard())
                   and not holds_notes(d.clipboard(selection="PRIMARY")),
                   "the notes to leave the clipboard and the selection")
        d.close(main)
        self.ended_cleanly(app)
        self.assert_nothing_left()

    def test_salva_takes_the_selections_along(self):
        self.leave_the_editor(lambda main: self.d.click(main, "push button", "Salva"))

    def test_a_wrong_password_takes_the_selections_along(self):
        def wrong(main):
            self.d.key("alt+m")
            self.d.key("ctrl+a")
            self.d.type("sbagliata")
            self.d.key("Return")
        self.leave_the_editor(wrong)

    def test_reading_another_group_takes_the_selections_along(self):
        self.leave_the_editor(lambda main: self.d.click(main, "radio button", "Lavoro"))

    def test_close_box(self):
        app, main = self.copy_the_notes()
        self.d.close(main)
        self.ended_cleanly(app)
        self.assert_nothing_left()

    def test_chiudi(self):
        app, main = self.copy_the_notes()
        self.d.click(main, "push button", "Chiudi")
        self.ended_cleanly(app)
        self.assert_nothing_left()

    def test_ctrl_x(self):
        app, main = self.copy_the_notes()
        self.d.key("ctrl+x")
        self.ended_cleanly(app)
        self.assert_nothing_left()

    def test_auto_close(self):
        app, _ = self.copy_the_notes(close_seconds=8)
        self.ended_cleanly(app)
        self.assert_nothing_left()

    def test_text_copied_by_another_program_afterwards_stays(self):
        d = self.d
        app, _ = self.copy_the_notes()
        clipboard = OtherProgramCopies(d, "CLIPBOARD", "la lista della spesa")
        self.addCleanup(clipboard.close)
        primary = OtherProgramCopies(d, "PRIMARY", "un indirizzo selezionato")
        self.addCleanup(primary.close)
        d.key("ctrl+x")
        self.ended_cleanly(app)
        self.assertEqual(d.clipboard(), "la lista della spesa")
        self.assertEqual(d.clipboard(selection="PRIMARY"), "un indirizzo selezionato")
        self.assertEqual(self.manager.saved, [])


if __name__ == "__main__":
    unittest.main()
