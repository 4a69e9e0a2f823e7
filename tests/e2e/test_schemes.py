# SPDX-License-Identifier: GPL-3.0-or-later

"""The program under a dark desktop scheme as a user sets one: Debian's qt6ct with its
"darker" colours, in a configuration of the test's own. What the screen shows is measured:
the menu bar and the typed notes read at 4.5:1 at least."""

import os
import unittest

from desktop import SealBookTestCase

DARKER = "/usr/share/qt6ct/colors/darker.conf"


def luminance(rgb):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def ink_contrast(pixels):
    """The most frequent colour is the background; the pixel farthest from it is the ink."""
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    return max(contrast(p, background) for p in counts), background


@unittest.skipUnless(os.path.exists(DARKER), "qt6ct is not installed")
class DarkScheme(SealBookTestCase, unittest.TestCase):

    def start_dark(self):
        config = os.path.join(self.d.root_dir, ".config", "qt6ct")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "qt6ct.conf"), "w") as f:
            f.write("[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n"
                    % DARKER)
        base_env = self.d.env
        self.d.env = lambda: dict(base_env(), QT_QPA_PLATFORMTHEME="qt6ct",
                                  XDG_CONFIG_HOME=os.path.join(self.d.root_dir, ".config"))
        try:
            return self.start_main()
        finally:
            self.d.env = base_env

    def measure(self, win, control):
        e = control.extents
        return ink_contrast(self.d.pixels(win, e.x - win.x, e.y - win.y, e.width, e.height))

    def test_menu_bar_and_notes_read_in_the_dark(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=0, FormTop=100,
                              FormLeft=100, FormWidth=651, FormHeight=502, PanelHeight=92)
        self.d.encode_notes("Vuvuzir.dat", "pw", "appunti segreti\nMm\n")
        app, main = self.start_dark()
        menu_ratio, menu_back = self.measure(main, self.d.control(main, "menu bar"))
        self.assertLess(luminance(menu_back), 0.06, "a dark menu bar: %r" % (menu_back,))
        self.assertGreaterEqual(menu_ratio, 4.5, "the menu bar")
        self.read_notes(main, "pw")
        self.d.wait_for(lambda: self.editor_text(main) == "appunti segreti\nMm\n",
                        "the notes in the editor")
        # Inside the focus ring and right of the caret at the start of the text.
        e = self.editor(main).extents
        notes = self.d.pixels(main, e.x - main.x + 10, e.y - main.y + 4, e.width // 2, 40)
        notes_ratio, notes_back = ink_contrast(notes)
        self.assertLess(luminance(notes_back), 0.06, "a dark editor: %r" % (notes_back,))
        self.assertGreaterEqual(notes_ratio, 4.5, "the typed notes")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
