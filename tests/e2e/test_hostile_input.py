# SPDX-License-Identifier: GPL-3.0-or-later

"""Odd or hostile input, as a user meets it: a hand-edited settings file, something else where
the information document should be, a document full of picture bombs. The program starts within
the usual bounded waits, every control stays in reach, and its memory stays bounded."""

import math
import os
import struct
import time
import unittest
import zlib

from desktop import INFO, MAIN, MESSAGE, PALE_BLUE, PALE_RED, SealBookTestCase, scaled

SCREEN = (1024, 768)  # the size of the Desktop's screen

# The largest resident memory a start of the program under the test build (with the address
# sanitizer, which adds its own share) may reach here. A start with the shipped document stays
# well below it; the hostile inputs took gigabytes.
PEAK_MEMORY_MB = 600

# Documents under the 64 MB limit that took minutes and gigabytes to lay out: nine million
# paragraphs of one letter, and one paragraph of 56 million letters.
LONG_DOCUMENTS = [
    ("18 MB of \\par x", lambda f: f.write(b"{\\rtf1 " + b"\\par x" * 3_000_000 + b"}")),
    ("one paragraph of 56 MB", lambda f: f.write(b"{\\rtf1 " + b"x" * (56 << 20) + b"}")),
]
# However a document under the limit is made, it shows within this, and so the auto-close and
# the close box are answered on time. (Under the test build's sanitizers on a loaded machine the
# 18 MB case takes some 10 s; the release build, a fraction of that. Before the bound: minutes.)
SHOWN_WITHIN = scaled(30)
AUTO_CLOSE_SECONDS = math.ceil(scaled(3))


def peak_memory_mb(app):
    """The most memory the process has held so far (its high-water mark), in MB."""
    with open("/proc/%d/status" % app.pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no VmHWM for the program")


def png_of_one_colour(width, height):
    """A PNG of width x height pixels of one colour: about a thousandth of its decoded size."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    row = b"\0" + bytes((40, 120, 200)) * width
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


class HostileInput(SealBookTestCase, unittest.TestCase):

    def replace_document(self):
        """Takes the shipped InfoApp.rtf away (a link to the build's copy), returns its path."""
        path = self.d.path("InfoApp.rtf")
        os.remove(path)
        return path

    def assert_bounded_memory(self, app, what):
        peak = peak_memory_mb(app)
        print("%s: peak memory %.0f MB" % (what, peak))
        self.assertLess(peak, PEAK_MEMORY_MB, what)

    # --- Settings ---------------------------------------------------------------------------

    def test_odd_settings_leave_every_control_in_reach(self):
        cases = [
            ("3,000 groups", 3000, dict()),
            ("30 groups, the panel stored for four", 30, dict(PanelHeight=92)),
            ("PanelHeight 2000000000", 4, dict(PanelHeight=2000000000)),
            ("a window larger than the screen", 4, dict(FormWidth=2400, FormHeight=1450)),
        ]
        for name, groups, values in cases:
            with self.subTest(name):
                self.check_window_in_reach(groups, values)

    def check_window_in_reach(self, groups, values):
        d = self.d
        names = ["Gruppo %d" % (i + 1) for i in range(groups)]
        d.write_settings(names, AutoClose=0, **values)
        last = "Vuvuzir%d.dat" % (groups - 1)
        d.encode_notes(last, "altra", "le note dell'ultimo gruppo\n")
        app, main = self.start_main()
        self.assertTrue(0 <= main.x and main.x + main.width <= SCREEN[0]
                        and 0 <= main.y and main.y + main.height <= SCREEN[1],
                        "the window lies off the screen: %r" % main)

        # The password field has the focus; Shift+Tab leads back to the group selector, whose Up
        # key goes round to the last group, which is read at once with the password typed: a
        # wrong one, so the notes editor turns red over all the height it has.
        d.type("pw")
        d.key("shift+Tab", "Up")
        column = main.width - 60  # right of the notice's text, left of the scroll bar

        def red_height():
            return sum(1 for p in d.pixels(main, column, 0, 1, main.height) if p == PALE_RED)
        height = d.wait_for(lambda: red_height() >= 150 and red_height(),
                            "the notes editor of the last group, red and at least 150 high")
        print("%d groups %r: the notes editor shows %d pixels high" % (groups, values, height))

        # "Chiudi", found by its name wherever the layout put it, closes the program.
        d.click(main, "push button", "Chiudi")
        self.ended_cleanly(app)
        _, stored = d.read_settings()
        left, top = stored["FormLeft"], stored["FormTop"]
        width, height = stored["FormWidth"], stored["FormHeight"]
        self.assertTrue(0 <= left and left + width <= SCREEN[0]
                        and 0 <= top and top + height <= SCREEN[1], stored)
        self.assertTrue(51 < stored["PanelHeight"] < height, stored)
        os.remove(d.path(last))

    # --- The information document -----------------------------------------------------------

    def test_no_document_where_the_document_should_be(self):
        d = self.d
        d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1)
        path = self.replace_document()
        for kind in ("a named pipe", "a link to /dev/zero", "a folder"):
            with self.subTest(kind):
                if os.path.isdir(path) and not os.path.islink(path):
                    os.rmdir(path)
                elif os.path.lexists(path):
                    os.remove(path)
                if kind == "a named pipe":
                    os.mkfifo(path)
                elif kind == "a link to /dev/zero":
                    os.symlink("/dev/zero", path)
                else:
                    os.mkdir(path)
                # No information window: the start-up goes on to the main window at once.
                app, main = self.start_main()
                self.assertEqual(d.find_windows(INFO), [])
                d.key("F1")  # the information command shows nothing either
                d.type("pw")
                d.key("Return")
                self.wait_editor_colour(main, PALE_BLUE)
                self.assertEqual(d.find_windows(INFO), [])
                self.assert_bounded_memory(app, kind)
                d.close(main)
                self.ended_cleanly(app)

    def test_a_document_over_64_MB_is_reported(self):
        d = self.d
        d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1)
        path = self.replace_document()
        with open(path, "wb") as f:
            f.write(b"{\\rtf1 ")
            f.truncate((64 << 20) + 1)  # sparse: no disk, and nothing of it is read
        app = d.start()
        box = d.wait_window(MESSAGE)
        self.assertEqual(d.find_windows(INFO), [])
        d.key("Return")
        d.wait_gone(box)
        main = d.wait_window(MAIN)
        self.assert_bounded_memory(app, "a document over 64 MB")
        d.close(main)
        self.ended_cleanly(app)

    def test_long_documents_show_close_and_let_the_auto_close_fire(self):
        d = self.d
        path = self.replace_document()
        for kind, write in LONG_DOCUMENTS:
            with self.subTest(kind):
                with open(path, "wb") as f:
                    write(f)
                # Shown within the bound, and closed at once by its close box.
                d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1)
                started = time.monotonic()
                app = d.start()
                info = d.wait_window(INFO, timeout=SHOWN_WITHIN)
                print("%s: shown after %.1f s" % (kind, time.monotonic() - started))
                view = d.control(info, "label", "Informazioni sul programma")
                d.wait_for(lambda: "[\u2026]" in view.text, "the mark where the document is cut")
                d.close(info)
                d.wait_gone(info, timeout=scaled(5))
                main = d.wait_window(MAIN)
                self.assert_bounded_memory(app, kind)
                d.close(main)
                self.ended_cleanly(app)
                # Left alone, the program closes itself on time, the document open.
                d.write_settings(["Casa", "Lavoro"], AutoClose=1, CloseSeconds=AUTO_CLOSE_SECONDS,
                                 ShowInfo=1)
                app = d.start()
                self.ended_cleanly(app, timeout=SHOWN_WITHIN + AUTO_CLOSE_SECONDS + scaled(10))

    def test_picture_bombs_show_within_bounded_memory(self):
        d = self.d
        d.write_settings(["Casa", "Lavoro"], AutoClose=0, ShowInfo=1)
        path = self.replace_document()
        # Twelve pictures of 5,600 x 5,600 (125 MB each once decoded) in a file of 1 MB, each
        # shown two inches square.
        picture = png_of_one_colour(5600, 5600).hex().encode()
        with open(path, "wb") as f:
            f.write(b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Prima delle figure\\par ")
            for i in range(12):
                f.write(b"Figura %d: {\\pict\\pngblip\\picwgoal2880\\pichgoal2880 " % (i + 1)
                        + picture + b"}\\par ")
            f.write(b"Dopo le figure\\par}")
        print("picture bombs: %d bytes of document" % os.path.getsize(path))
        app = d.start()
        info = d.wait_window(INFO)
        self.assert_bounded_memory(app, "twelve picture bombs")
        # The first picture stands two inches square, in the colour it was drawn in.
        d.wait_for(lambda: any(p == (40, 120, 200) for p in d.pixels(info, 10, 10, 400, 300)),
                   "the first picture in the information window")
        d.click(info, "push button", "Chiudi")
        d.wait_gone(info)
        main = d.wait_window(MAIN)
        d.close(main)
        self.ended_cleanly(app)


if __name__ == "__main__":
    unittest.main()
