# SPDX-License-Identifier: GPL-3.0-or-later

"""Unsaved edits in the notes and the commands that would throw them away, with real keys: the
program asks first, its default answer keeps the window and the text, "S" (for "Si") lets the
command go on. The auto-close alone discards without a question."""

import unittest

from desktop import MAIN, MESSAGE, PALE_BLUE, SETTINGS, SealBookTestCase, scaled

TYPED = "riga non salvata"


class Unsaved(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.encode_notes("Vuvuzir.dat", "pw", "casa\n")
        self.d.encode_notes("Vuvuzir1.dat", "pw", "lavoro\n")
        self.settings()
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            self.stored = f.read()

    def settings(self, **values):
        self.d.write_settings(["Casa", "Lavoro", "Hobby"], **dict(
            dict(AutoClose=0, PanelHeight=92), **values))

    def start_and_edit(self):
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("ctrl+End")
        self.d.type(TYPED)
        return app, main

    def answer(self, key):
        """Waits for the question and answers it with a key."""
        box = self.d.wait_window(MESSAGE)
        self.d.screenshot("%s/question.png" % self.d.log_dir)
        self.d.key(key)
        self.d.wait_gone(box)

    def assert_kept(self, app, main):
        self.assertTrue(self.d.running(app), "keeping the edits keeps the window")
        self.assertTrue(self.d.find_windows(MAIN))
        self.assertEqual(self.editor_text(main).splitlines(), ["casa", TYPED])
        self.assert_file_untouched()

    def assert_file_untouched(self):
        with open(self.d.path("Vuvuzir.dat"), "rb") as f:
            self.assertEqual(f.read(), self.stored)

    def test_ctrl_x_asks_first(self):
        app, main = self.start_and_edit()
        self.d.key("ctrl+x")
        self.answer("Return")  # the default keeps them
        self.assert_kept(app, main)
        self.d.key("ctrl+x")
        self.answer("s")
        self.ended_cleanly(app)
        self.assert_file_untouched()

    def test_close_box_asks_first(self):
        app, main = self.start_and_edit()
        self.d.close(main)
        self.answer("Escape")
        self.assert_kept(app, main)
        self.d.close(main)
        self.answer("s")
        self.ended_cleanly(app)

    def test_f2_asks_first(self):
        app, main = self.start_and_edit()
        self.d.key("F2")
        self.answer("Return")
        self.assert_kept(app, main)
        self.d.key("F2")
        self.answer("s")
        self.assertEqual(self.editor_text(main).splitlines(), ["casa"])
        self.d.key("ctrl+x")  # just read: nothing to lose, nothing asked
        self.ended_cleanly(app)

    def test_group_chosen_with_the_arrow_keys_asks_first(self):
        app, main = self.start_and_edit()
        self.d.key("Tab")  # from the notes to the group selector, on "Casa"
        self.d.key("Right")
        self.answer("Return")
        self.assert_kept(app, main)
        # Back on "Casa", with the focus: the next arrow goes to "Lavoro" again, not on to
        # "Hobby".
        self.d.wait_for(lambda: (lambda c: c is not None and (c.role, c.name) == (
            "radio button", "Casa"))(self.d.focused_control(main)), "the focus back on Casa")
        self.d.key("Right")
        self.answer("s")
        self.assertEqual(self.editor_text(main).splitlines(), ["lavoro"])
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_settings_dialog_salva_asks_before_reading_again(self):
        app, main = self.start_and_edit()
        for key in ("Return", "s"):
            self.d.click(main, "push button", "Personalizza")
            dialog = self.d.wait_window(SETTINGS)
            self.d.click(dialog, "push button", "Salva")
            self.d.wait_gone(dialog)
            self.answer(key)
            if key == "Return":
                self.assert_kept(app, main)
        self.assertEqual(self.editor_text(main).splitlines(), ["casa"])
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_without_edits_nothing_is_asked(self):
        app, main = self.start_main()
        self.read_notes(main, "pw")
        self.wait_editor_colour(main, PALE_BLUE)
        self.d.key("F6", "ctrl+a", "F7")  # zoom, select, copy: no edit
        self.d.key("ctrl+x")
        self.ended_cleanly(app)

    def test_auto_close_discards_without_a_question(self):
        self.settings(AutoClose=1, CloseSeconds=3)
        app, main = self.start_and_edit()
        def closed_without_asking():
            self.assertEqual(self.d.find_windows(MESSAGE), [], "the auto-close asked")
            return not self.d.running(app)
        self.d.wait_for(closed_without_asking, "the auto-close")
        self.ended_cleanly(app)
        self.assert_file_untouched()

    def test_question_open_when_the_auto_close_fires_ends_with_the_program(self):
        self.settings(AutoClose=1, CloseSeconds=4)
        app, main = self.start_and_edit()
        self.d.key("ctrl+x")
        self.d.wait_window(MESSAGE)
        # Left unanswered, as an unattended window leaves it.
        self.ended_cleanly(app, timeout=scaled(20))
        self.assert_file_untouched()


if __name__ == "__main__":
    unittest.main()
