# SPDX-License-Identifier: GPL-3.0-or-later

"""The windows at 125%, 150% and 200% (QT_SCALE_FACTOR) on a 1920x1080 screen: every window
fits the screen, and the captions drawn in the classic dialog face grow with the scale instead
of keeping bitmap glyphs on wider spacing."""

import unittest

from desktop import INFO, MAIN, SealBookTestCase

SHOW_AT_START = "Mostra questa finestra all'avvio del programma"
SCREEN = (1920, 1080)


class Scaling(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        self.d.__exit__(None, None, None)
        from desktop import Desktop
        self.d = Desktop(*SCREEN).__enter__()
        self.addCleanup(self.d.__exit__, None, None, None)

    def start_scaled(self, scale):
        base_env = self.d.env
        self.d.env = lambda: dict(base_env(), QT_SCALE_FACTOR=str(scale))
        try:
            return self.d.start()
        finally:
            self.d.env = base_env

    def assert_on_screen(self, win, what):
        self.assertGreaterEqual(win.x, 0, what)
        self.assertGreaterEqual(win.y, 0, what)
        self.assertLessEqual(win.x + win.width, SCREEN[0], what)
        self.assertLessEqual(win.y + win.height, SCREEN[1], what)

    def shown(self, pattern):
        """The window once it is shown and keeps its place. (The harness's check that the
        accessibility tree places it where X does compares unscaled with scaled figures.)"""
        last = [None]

        def settled():
            found = self.d.find_windows(pattern)
            if not found:
                return None
            w = found[-1]
            place, last[0] = last[0], (w.x, w.y, w.width, w.height)
            return w if place == last[0] else None
        win = self.d.wait_for(settled, "a window titled /%s/ in its place" % pattern)
        self.d.focus(win)
        return win

    def drawn_caption_height(self, win, scale):
        """The caption's height once two looks in a row agree (the window is painted)."""
        last = [None]

        strip = int(29 * scale)

        def painted():
            # Nothing drawn yet reads as black from edge to edge.
            height, last[0] = last[0], self.caption_height(win, scale)
            return height if height and height == last[0] and height < strip - 4 else None
        return self.d.wait_for(painted, "the check box's caption drawn")

    def caption_height(self, win, scale):
        """The height, in screen pixels, of what is drawn near black in the information
        window's bottom strip between the check box's indicator and the "Chiudi" button: the
        check box's caption (its blue focus ring left out)."""
        return self.caption(win, scale)[0]

    def caption(self, win, scale):
        """The caption's height and the share of empty columns across its width: glyphs
        kept small on scaled spacing leave more of the width empty."""
        top = win.height - int(29 * scale)
        left, right = int(31 * scale), int(257 * scale)
        width, height = right - left, win.height - top
        image = self.d.pixels(win, left, top, width, height)
        ink = [[max(image[y * width + x]) < 80 for x in range(width)] for y in range(height)]
        rows = [y for y in range(height) if any(ink[y])]
        columns = [x for x in range(width) if any(ink[y][x] for y in range(height))]
        if not rows:
            return 0, 1.0
        span = columns[-1] - columns[0] + 1
        return rows[-1] - rows[0] + 1, 1.0 - len(columns) / span

    def test_windows_fit_and_captions_grow(self):
        self.d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1, FormTop=100,
                              FormLeft=100, FormWidth=651, FormHeight=502, PanelHeight=92)
        heights = {}
        gaps = {}
        for scale in (1, 1.25, 1.5, 2):
            with self.subTest(scale=scale):
                app = self.start_scaled(scale)
                info = self.shown(INFO)
                self.assert_on_screen(info, "the information window at %s" % scale)
                heights[scale] = self.drawn_caption_height(info, scale)
                gaps[scale] = self.caption(info, scale)[1]
                self.d.close(info)
                self.d.wait_gone(info)
                main = self.shown(MAIN)
                self.assert_on_screen(main, "the main window at %s" % scale)
                self.d.key("ctrl+x")
                self.ended_cleanly(app)
        self.assertGreater(heights.get(1, 0), 5, "the caption at 100%%: %r" % heights)
        for scale in (1.25, 1.5, 2):
            # Glyphs of a scalable face grow with the scale (a pixel of rounding either way).
            self.assertGreaterEqual(heights.get(scale, 0), heights[1] * scale - 2,
                                    "caption heights %r" % heights)
            # ... and keep their spacing: about as much of the caption is empty as at 100%.
            self.assertLessEqual(gaps.get(scale, 1.0), gaps[1] + 0.1, "empty shares %r" % gaps)


if __name__ == "__main__":
    unittest.main()
