# SPDX-License-Identifier: GPL-3.0-or-later

"""The inactivity delay running out while each kind of modal window is open, with the real
one-second timer: the program must end, the modal window as if cancelled, nothing saved."""

import math
import os
import unittest

from desktop import INFO, MESSAGE, PALE_BLUE, PROMPT, SETTINGS, SealBookTestCase, scaled

# Short, yet long enough for a loaded machine to open the modal window before it runs out.
SECONDS = math.ceil(scaled(5))
# Well past the delay: a program that should have closed by then has had every chance to.
PAST_THE_DELAY = SECONDS + scaled(2)


class DelayRunsOut(SealBookTestCase, unittest.TestCase):

    def settings(self, **values):
        values.setdefault("CloseSeconds", SECONDS)
        # Geometry inside every limit, so a close that writes the file shows a real change.
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=1, FormTop=100, FormLeft=100,
                              FormWidth=651, FormHeight=502, PanelHeight=92, **values)
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            return f.read()

    def settings_bytes(self):
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            return f.read()

    def test_information_window_at_start_up(self):
        stored = self.settings(ShowInfo=1)
        app = self.d.start()
        self.d.wait_window(INFO)
        # Touch nothing: the delay runs out while the start-up sequence waits for the window.
        self.ended_cleanly(app)
        self.assertEqual(self.settings_bytes(), stored,
                         "nothing the user chose changed, so the settings stay as they were")

    def test_information_window_from_f1(self):
        stored = self.settings(ShowInfo=0)
        app, main = self.start_main()
        self.d.key("F1")
        self.d.wait_window(INFO)
        self.ended_cleanly(app)
        self.assertEqual(self.settings_bytes(), stored)

    def test_search_prompt(self):
        self.settings()
        self.d.encode_notes("Vuvuzir.dat", "pw", "una casa\n")
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+f")
        self.d.wait_window(PROMPT)
        self.d.type("casa")  # typed, never confirmed
        self.ended_cleanly(app)

    def test_password_change_question_saves_nothing(self):
        self.settings()
        self.d.encode_notes("Vuvuzir.dat", "pw", "prima\n")
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            notes = f.read()
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.type("modificato ")
        self.d.click(main, "link", "Mostra password")
        self.d.click(main, "password text", "Inserire password")
        self.d.key("ctrl+a")
        self.d.type("nuova")
        self.d.click(main, "push button", "Salva")
        self.d.wait_window(MESSAGE)
        self.ended_cleanly(app)
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), notes)
        self.assertEqual(self.d.notes_files(), ["Vuvuzir.dat"], "no backup either")

    def test_error_box(self):
        self.settings()
        # A folder where the notes file belongs: reading shows an empty editor, saving fails.
        os.mkdir(self.d.path("Vuvuzir.dat"))
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.type("testo")
        self.d.click(main, "push button", "Salva")
        self.d.wait_window(MESSAGE)
        self.ended_cleanly(app)

    def test_settings_dialog_holds_the_count_and_it_starts_again_after(self):
        stored = self.settings()
        app, main = self.start_main()
        self.d.click(main, "push button", "Personalizza")
        dialog = self.d.wait_window(SETTINGS)

        def still_open():
            self.assertTrue(self.d.running(app), "the program closed while the settings "
                            "dialog was open")
            self.assertTrue(self.d.find_windows(SETTINGS), "the settings dialog went away")
            return True

        self.d.holds(still_open, "the program and its settings dialog", PAST_THE_DELAY)
        self.d.click(dialog, "push button", "Annulla")
        self.d.wait_gone(dialog)
        self.assertTrue(self.d.running(app))
        # The count starts again from zero and runs out on its own.
        self.ended_cleanly(app)
        self.assertEqual(self.settings_bytes(), stored)


if __name__ == "__main__":
    unittest.main()
