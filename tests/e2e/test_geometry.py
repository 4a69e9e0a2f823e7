# SPDX-License-Identifier: GPL-3.0-or-later

"""The main window comes back as it was left, under a window manager that frames it (Debian's
openbox): the stored position and size are the outer frame's, the window is placed so that its
frame matches them, and ten starts in a row leave them where they were."""

import os
import shutil
import subprocess
import unittest

from Xlib import Xatom

from desktop import TIMEOUT, SealBookTestCase, scaled

GEOMETRY = dict(FormLeft=150, FormTop=120, FormWidth=660, FormHeight=510)


@unittest.skipUnless(shutil.which("openbox"), "openbox is not installed")
class BackAsLeft(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        env = dict(os.environ, DISPLAY=self.d.display_name, HOME=self.d.root_dir)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_wm)
        self.d.wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"),
                        "openbox to run", scaled(10))

    def stop_wm(self):
        self.wm.terminate()
        try:
            self.wm.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.wm.kill()
            self.wm.wait()

    def root_property(self, name, kind=Xatom.WINDOW):
        prop = self.d._root.get_full_property(self.d._atom(name), kind)
        return list(prop.value) if prop is not None else []

    def client(self):
        """The program's framed window, as the window manager lists it."""
        windows = [self.d._display.create_resource_object("window", w)
                   for w in self.root_property("_NET_CLIENT_LIST")]
        return windows[-1] if windows else None

    def outer(self, win):
        """The frame's place and size on the screen, as the window manager tells it."""
        extents = win.get_full_property(self.d._atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        if extents is None:
            return None
        left, right, top, bottom = extents.value
        g = win.get_geometry()
        at = win.translate_coords(self.d._root, 0, 0)
        return (-at.x - left, -at.y - top, g.width + left + right, g.height + top + bottom)

    def stored(self):
        values = self.d.read_settings()[1]
        return (values["FormLeft"], values["FormTop"], values["FormWidth"], values["FormHeight"])

    def close(self, win):
        self.d.close(type("Framed", (), {"id": win.id})())

    def start_and_wait(self, expected):
        app = self.d.start()
        win = self.d.wait_for(self.client, "the main window framed")
        self.d.wait_for(lambda: self.outer(win) == expected,
                        "the frame at %r" % (expected,), scaled(10))
        return app, win

    def test_moved_and_resized_then_ten_starts_keep_the_outer_frame(self):
        self.d.write_settings(["Casa"], AutoClose=0, ShowInfo=0, PanelHeight=92, **GEOMETRY)
        expected = (GEOMETRY["FormLeft"], GEOMETRY["FormTop"], GEOMETRY["FormWidth"],
                    GEOMETRY["FormHeight"])
        app, win = self.start_and_wait(expected)
        # The user moves and resizes the window through the window manager.
        env = dict(os.environ, DISPLAY=self.d.display_name)
        subprocess.run(["xdotool", "windowmove", str(win.id), "300", "200",
                        "windowsize", str(win.id), "700", "540"], env=env, check=True,
                       timeout=TIMEOUT)
        last = [None]

        def moved():
            now, last[0] = last[0], self.outer(win)
            return now if now == last[0] and now != expected else None
        left_at = self.d.wait_for(moved, "the frame moved and resized", scaled(10))
        self.close(win)
        self.ended_cleanly(app)
        self.assertEqual(self.stored(), left_at)
        for start in range(10):
            with self.subTest(start=start):
                app, win = self.start_and_wait(left_at)
                self.close(win)
                self.ended_cleanly(app)
                self.assertEqual(self.stored(), left_at)


if __name__ == "__main__":
    unittest.main()
