# SPDX-License-Identifier: GPL-3.0-or-later

"""The settings dialog in the real program: what each way out of it leaves in DatiSys.dat."""

import os
import unittest

from desktop import SETTINGS, SealBookTestCase

GROUPS = "Elencare i gruppi in cui suddividere gli appunti"
SECONDS = "Secondi di inattività prima della chiusura"
AUTO_CLOSE = "Chiudi programma dopo"
SHOW_INFO = "Mostra finestra con info all'avvio del programma"
SIX_GROUPS = ["Personali", "Lavoro", "Casa", "Hobby", "Viaggi", "Salute"]
# Inside every limit and above the panel threshold: a close changes nothing by itself.
STEADY = dict(FormTop=100, FormLeft=100, FormWidth=651, FormHeight=502, PanelHeight=113)


class SettingsDialog(SealBookTestCase, unittest.TestCase):

    def settings_bytes(self):
        with open(self.d.path("DatiSys.dat"), "rb") as f:
            return f.read()

    def open_dialog(self, main):
        self.d.click(main, "push button", "Personalizza")
        return self.d.wait_window(SETTINGS)

    def toggle(self, dialog, name):
        box = self.d.control(dialog, "check box", name)
        was = box.checked
        self.d.click(dialog, "check box", name)
        self.d.wait_for(lambda: box.checked != was, "%r to change" % name)

    def edit_everything(self, dialog):
        """Changes every option and the groups, as a user would before deciding."""
        groups = self.d.click(dialog, "text", GROUPS)
        self.d.key("ctrl+a")
        self.d.type("Uno\nDue\nTre")
        seconds = self.d.click(dialog, "spin button", SECONDS)
        self.d.key("ctrl+a")
        self.d.type("45")
        self.toggle(dialog, AUTO_CLOSE)
        self.toggle(dialog, SHOW_INFO)
        self.assertEqual(groups.text.splitlines(), ["Uno", "Due", "Tre"])
        self.assertEqual(seconds.value, 45)

    def test_salva_writes_the_dialog_and_keeps_the_geometry(self):
        self.d.write_settings(SIX_GROUPS, AutoClose=1, CloseSeconds=600, ShowInfo=0, FontSize=9,
                              **STEADY)
        app, main = self.start_main()
        dialog = self.open_dialog(main)
        self.edit_everything(dialog)
        before = self.settings_bytes()
        self.d.click(dialog, "push button", "Salva")
        self.d.wait_gone(dialog)
        self.d.wait_for(lambda: self.settings_bytes() != before, "DatiSys.dat to be written")
        groups, values = self.d.read_settings()
        self.assertEqual(groups, ["Uno", "Due", "Tre"])
        self.assertEqual(values, dict(AutoClose=0, CloseSeconds=45, ShowInfo=1, FontSize=9,
                                      FormTop=100, FormLeft=100, FormWidth=651, FormHeight=502,
                                      PanelHeight=113))
        saved = self.settings_bytes()

        # The dialog opens again with what was saved; leaving it changes nothing more.
        dialog = self.open_dialog(main)
        self.d.close(dialog)
        self.d.wait_gone(dialog)
        self.d.close(main)
        self.ended_cleanly(app)
        self.assertEqual(self.settings_bytes(), saved)

    def test_salva_through_a_linked_settings_file_keeps_the_link(self):
        # Settings kept in a synced folder and linked into the program folder.
        synced = os.path.join(self.d.root_dir, "synced")
        os.mkdir(synced)
        self.d.write_settings(SIX_GROUPS, AutoClose=1, CloseSeconds=600, ShowInfo=0, **STEADY)
        os.rename(self.d.path("DatiSys.dat"), os.path.join(synced, "DatiSys.dat"))
        os.symlink(os.path.join(synced, "DatiSys.dat"), self.d.path("DatiSys.dat"))
        before = self.settings_bytes()
        app, main = self.start_main()
        dialog = self.open_dialog(main)
        self.edit_everything(dialog)
        self.d.click(dialog, "push button", "Salva")
        self.d.wait_gone(dialog)
        self.d.wait_for(lambda: self.settings_bytes() != before, "DatiSys.dat to be written")
        self.assertTrue(os.path.islink(self.d.path("DatiSys.dat")), "the link was replaced")
        self.assertEqual(os.listdir(synced), ["DatiSys.dat"])
        self.assertEqual(self.d.read_settings()[0], ["Uno", "Due", "Tre"])
        self.d.close(main)
        self.ended_cleanly(app)

    def test_annulla_and_the_close_box_write_nothing(self):
        self.d.write_settings(SIX_GROUPS, AutoClose=1, CloseSeconds=600, ShowInfo=0, **STEADY)
        stored = self.settings_bytes()
        app, main = self.start_main()
        for leave in ("Annulla", "close box"):
            with self.subTest(leave=leave):
                dialog = self.open_dialog(main)
                self.edit_everything(dialog)
                if leave == "Annulla":
                    self.d.click(dialog, "push button", "Annulla")
                else:
                    self.d.close(dialog)
                self.d.wait_gone(dialog)
                self.assertEqual(self.settings_bytes(), stored)
        self.d.close(main)
        self.ended_cleanly(app)
        self.assertEqual(self.settings_bytes(), stored)

    def test_ripristina_then_salva_stores_the_defaults(self):
        self.d.write_settings(SIX_GROUPS, AutoClose=0, CloseSeconds=45, ShowInfo=0, FontSize=9,
                              **STEADY)
        app, main = self.start_main()
        dialog = self.open_dialog(main)
        self.assertFalse(self.d.control(dialog, "check box", AUTO_CLOSE).checked)
        self.d.click(dialog, "push button", "Ripristina")
        self.d.wait_for(lambda: self.d.control(dialog, "check box", AUTO_CLOSE).checked,
                        "the defaults in the dialog")
        self.assertEqual(self.d.control(dialog, "text", GROUPS).text.splitlines(),
                         ["Personali", "Lavoro", "Casa", "Hobby"])
        self.assertEqual(self.d.control(dialog, "spin button", SECONDS).value, 180)
        self.d.click(dialog, "push button", "Salva")
        self.d.wait_gone(dialog)
        self.d.wait_for(lambda: self.d.read_settings()[0] != SIX_GROUPS,
                        "DatiSys.dat to be written")
        groups, values = self.d.read_settings()
        self.assertEqual(groups, ["Personali", "Lavoro", "Casa", "Hobby"])
        self.assertEqual(values, dict(AutoClose=1, CloseSeconds=180, ShowInfo=1, FontSize=9,
                                      **STEADY))
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_ripristina_then_cancel_keeps_the_groups_through_the_next_close(self):
        for leave in ("Annulla", "close box"):
            with self.subTest(leave=leave):
                # A stored left of -5 is moved to 0 at start-up, so the close writes the file.
                self.d.write_settings(SIX_GROUPS, AutoClose=1, CloseSeconds=600, ShowInfo=0,
                                      **dict(STEADY, FormLeft=-5))
                app, main = self.start_main()
                dialog = self.open_dialog(main)
                self.d.click(dialog, "push button", "Ripristina")
                self.d.wait_for(lambda: self.d.control(dialog, "text", GROUPS).text
                                .splitlines() != SIX_GROUPS, "the default groups in the dialog")
                if leave == "Annulla":
                    self.d.click(dialog, "push button", "Annulla")
                else:
                    self.d.close(dialog)
                self.d.wait_gone(dialog)
                self.d.close(main)
                self.ended_cleanly(app)
                groups, values = self.d.read_settings()
                self.assertEqual(values["FormLeft"], 0, "the close wrote the file")
                self.assertEqual(groups, SIX_GROUPS, "a cancelled edit must not be saved")
                self.assertEqual((values["CloseSeconds"], values["ShowInfo"]), (600, 0))


if __name__ == "__main__":
    unittest.main()
