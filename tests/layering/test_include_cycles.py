# SPDX-License-Identifier: GPL-3.0-or-later

"""The include cycle check on small trees of its own: it must see every way a file can name
another, or a cycle would pass unseen."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).with_name("include_cycles.py")


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, SCRIPT, root, "lib"], capture_output=True,
                              text=True)
        return done.returncode, done.stdout


class IncludeCycles(unittest.TestCase):

    def test_cycles_by_every_spelling_are_found(self):
        for name, files in (
                ("by the folder's name", {"lib/A.h": '#include "lib/B.h"\n',
                                          "lib/B.h": "",
                                          "lib/B.cpp": '#include "lib/A.h"\n'}),
                ("beside the file", {"lib/A.h": '#include "B.h"\n',
                                     "lib/B.h": "",
                                     "lib/B.cpp": '#include "A.h"\n'}),
                ("from a subfolder", {"lib/sub/A.h": "",
                                      "lib/sub/A.cpp": '#include "../B.h"\n',
                                      "lib/B.h": "",
                                      "lib/B.cpp": '#include "sub/A.h"\n'}),
                ("round three units", {"lib/A.h": '#include "lib/B.h"\n',
                                       "lib/B.h": '#include "C.h"\n',
                                       "lib/C.h": "",
                                       "lib/C.cpp": '#include "lib/A.h"\n'})):
            with self.subTest(name):
                status, out = check(files)
                self.assertEqual(status, 1, out)
                self.assertIn("1 cycles", out)

    def test_includes_that_point_down_only_pass(self):
        status, out = check({"lib/A.h": '#include "B.h"\n#include <vector>\n',
                             "lib/A.cpp": '#include "lib/A.h"\n',
                             "lib/B.h": '#include "other/X.h"\n'})
        self.assertEqual(status, 0, out)
        self.assertIn("0 cycles", out)


if __name__ == "__main__":
    unittest.main()
