# SPDX-License-Identifier: GPL-3.0-or-later

"""The keyboard conventions of every desktop, with real keys: Enter presses the focused button,
F10 and a lone Alt reach the menu bar, Alt with an underlined letter opens its menu."""

import unittest

from desktop import INFO, MAIN, SealBookTestCase

STEADY = dict(FormTop=100, FormLeft=100, FormWidth=651, FormHeight=502, PanelHeight=92)


class Keyboard(SealBookTestCase, unittest.TestCase):

    def tab_to(self, win, role, name, presses=12):
        """Tab until the focus is on that control, each Tab waiting for the focus to move."""
        for _ in range(presses):
            here = self.d.focused_control(win)
            if here is not None and (here.role, here.name) == (role, name):
                return here
            before = repr(here)
            self.d.key("Tab")
            self.d.wait_for(lambda: repr(self.d.focused_control(win)) != before,
                            "the focus to leave " + before)
        return self.d.wait_focus(win, role, name)

    def test_enter_presses_the_focused_button(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1, **STEADY)
        app = self.d.start()
        info = self.d.wait_window(INFO)
        # The window opens with the check box focused; the button is the next stop.
        self.tab_to(info, "push button", "Chiudi")
        self.d.key("Return")
        self.d.wait_gone(info)
        main = self.d.wait_window(MAIN)
        self.d.close(main)
        self.ended_cleanly(app)

    def test_keys_that_open_the_file_menu(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=0, **STEADY)
        app, main = self.start_main()
        self.d.wait_focus(main, "password text", "Inserire password")
        # Without a password the menu holds only "Esci".
        item = self.d.control(main, "menu item", "Esci")
        self.assertFalse(item.showing)
        for keys in (("F10", "Return"), ("Alt_L", "Return"), ("alt+f",)):
            with self.subTest(keys=keys):
                self.d.key(keys[0])
                if len(keys) > 1:
                    # The menu bar has the keyboard, nothing is open yet.
                    self.d.wait_focus(main, "menu bar")
                    self.d.linger(0.3)
                    self.assertFalse(item.showing)
                    self.d.key(*keys[1:])
                self.d.wait_for(lambda: item.showing, "the File menu open")
                # Escape closes the menu, the second one leaves the menu bar.
                self.d.key("Escape")
                self.d.wait_for(lambda: not item.showing, "the File menu closed")
                self.d.key("Escape")
                self.d.wait_focus(main, "password text", "Inserire password")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
