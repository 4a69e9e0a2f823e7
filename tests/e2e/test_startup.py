# SPDX-License-Identifier: GPL-3.0-or-later

"""Start-up as a user meets it: the information window first, then the main window."""

import unittest

from desktop import INFO, MAIN, PALE_BLUE, SealBookTestCase

SHOW_AT_START = "Mostra questa finestra all'avvio del programma"
# Inside every limit and above the panel threshold: a close changes nothing by itself.
STEADY = dict(FormTop=100, FormLeft=100, FormWidth=651, FormHeight=502, PanelHeight=92)


class StartUp(SealBookTestCase, unittest.TestCase):

    def settings_bytes(self):
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            return f.read()

    def test_closing_the_information_window_leads_to_the_main_window(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1, **STEADY)
        stored = self.settings_bytes()
        for close in ("Chiudi", "close box"):
            with self.subTest(close=close):
                app = self.d.start()
                info = self.d.wait_window(INFO)
                self.assertEqual(self.d.find_windows(MAIN), [],
                                 "the information window comes first")
                if close == "Chiudi":
                    self.d.click(info, "push button", "Chiudi")
                else:
                    self.d.close(info)
                self.d.wait_gone(info)
                main = self.d.wait_window(MAIN)
                self.assertEqual((main.x, main.y, main.width, main.height), (100, 100, 651, 502))
                # The start-up sequence finished: the password field takes typing and Enter.
                self.read_notes(main, "pw")
                self.wait_editor_colour(main, PALE_BLUE)
                self.d.key("ctrl+x")
                self.ended_cleanly(app)
                self.assertEqual(self.settings_bytes(), stored)

    def test_unticking_the_start_up_box_is_stored_at_once(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1, **STEADY)
        app = self.d.start()
        info = self.d.wait_window(INFO)
        box = self.d.control(info, "check box", SHOW_AT_START)
        self.assertTrue(box.checked)
        self.d.click(info, "check box", SHOW_AT_START)
        self.d.wait_for(lambda: not box.checked, "the box unticked")
        self.d.click(info, "push button", "Chiudi")
        self.d.wait_gone(info)
        self.d.wait_for(lambda: self.d.read_settings()[1]["ShowInfo"] == 0,
                        "ShowInfo 0 in DatiSys.dat")
        main = self.d.wait_window(MAIN)
        self.d.close(main)
        self.ended_cleanly(app)

        # The next start goes straight to the main window; F1 still shows the information.
        app, main = self.start_main()
        self.assertEqual(self.d.find_windows(INFO), [])
        self.d.key("F1")
        info = self.d.wait_window(INFO)
        self.d.close(info)
        self.d.wait_gone(info)
        self.d.close(main)
        self.ended_cleanly(app)

    def test_clicking_a_group_reads_its_notes(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=0, **STEADY)
        self.d.encode_notes("Vuvuzir.dat", "pw", "casa\n")
        self.d.encode_notes("Vuvuzir1.dat", "pw", "lavoro\n")
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.assertEqual(self.editor_text(main), "casa\n")
        self.d.click(main, "radio button", "Lavoro")
        self.d.wait_for(lambda: self.editor_text(main) == "lavoro\n",
                        "the second group's notes in the editor")
        self.assertTrue(self.d.control(main, "radio button", "Lavoro").checked)
        self.assertFalse(self.d.control(main, "radio button", "Casa").checked)
        self.assertEqual(self.editor(main).name, " Lavoro ", "the frame names the group")
        self.assertEqual(self.editor_colour(main), PALE_BLUE)
        self.d.close(main)
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
