# SPDX-License-Identifier: GPL-3.0-or-later

"""scripts/spdx-headers on a small checkout of its own: each kind of source gets the licence line
in its comment form, below what must stay first; everything else is left byte for byte; a second
run changes nothing; --check lists exactly the sources without the line."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "spdx-headers")

CPP = b"// SPDX-License-Identifier: GPL-3.0-or-later\n"
HASH = b"# SPDX-License-Identifier: GPL-3.0-or-later\n"
XML = b"<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"

# name, content before, content after (None: left as it is)
CASES = [
    ("core/Header.h", b"#pragma once\n\nint f();\n", CPP + b"\n#pragma once\n\nint f();\n"),
    ("core/Unit.cpp", b"// The unit.\n\nint f() { return 0; }\n",
     CPP + b"// The unit.\n\nint f() { return 0; }\n"),
    ("core/Blank.cpp", b"\nint g;\n", CPP + b"\nint g;\n"),
    ("core/Empty.h", b"", CPP),
    ("core/NoFinalBreak.h", b"#pragma once", CPP + b"\n#pragma once"),
    ("core/Windows.cpp", b"#include <x>\r\nint h;\r\n", CPP.replace(b"\n", b"\r\n") +
     b"\r\n#include <x>\r\nint h;\r\n"),
    ("run", b"#!/usr/bin/env bash\n# Builds it.\nset -e\n",
     b"#!/usr/bin/env bash\n" + HASH + b"# Builds it.\nset -e\n"),
    ("scripts/tool", b"#!/usr/bin/env python3\nprint(1)\n",
     b"#!/usr/bin/env python3\n" + HASH + b"\nprint(1)\n"),
    ("scripts/coded", b"#!/usr/bin/python3\n# -*- coding: utf-8 -*-\nx = 1\n",
     b"#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n" + HASH + b"\nx = 1\n"),
    ("tests/lib.sh", b"helper() { :; }\n", HASH + b"\nhelper() { :; }\n"),
    ("tests/test_x.py", b'"""The test."""\nimport os\n', HASH + b'\n"""The test."""\nimport os\n'),
    ("CMakeLists.txt", b"project(X)\n", HASH + b"\nproject(X)\n"),
    ("app/CMakeLists.txt", b"# The app.\nadd_executable(x)\n", HASH + b"# The app.\nadd_executable(x)\n"),
    ("resources/app.qrc", b'<?xml version="1.0"?>\n<RCC/>\n',
     b'<?xml version="1.0"?>\n' + XML + b"\n<RCC/>\n"),
    ("resources/sealbook.desktop.in", b"[Desktop Entry]\n", HASH + b"\n[Desktop Entry]\n"),
    # Not sources: data, documents, pictures, store metadata with a licence of its own.
    ("resources/x.metainfo.xml", b'<?xml version="1.0"?>\n<component/>\n', None),
    ("resources/InfoApp.rtf", b"{\\rtf1 x}\n", None),
    ("tests/data/notes.txt", b"# not a script\n", None),
    ("README.md", b"# Title\n", None),
    ("docs/picture.png", b"\x89PNG\r\n\x1a\n\x00\x01", None),
    ("tests/data/plain", b"#!not a known interpreter\n", None),
]


class SpdxHeaders(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sealbook-spdx-")
        self.addCleanup(shutil.rmtree, self.root)
        subprocess.run(["git", "init", "-q", self.root], check=True)
        for name, before, _ in CASES:
            self.write(name, before)
        os.chmod(self.path("run"), 0o755)
        # Ignored by git: a build folder's sources are not the project's.
        self.write(".gitignore", b"/build*/\n")
        self.write("build-test/generated.cpp", b"int generated;\n")

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_script(self, *arguments):
        return subprocess.run([SCRIPT, *arguments, self.root], capture_output=True, text=True)

    def test_each_kind_gets_its_comment_form(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, before, after in CASES:
            with self.subTest(name):
                self.assertEqual(self.read(name), before if after is None else after)
        self.assertEqual(self.read("build-test/generated.cpp"), b"int generated;\n")
        self.assertTrue(os.stat(self.path("run")).st_mode & stat.S_IXUSR, "run stays executable")

    def test_second_run_changes_nothing(self):
        self.assertEqual(self.run_script().returncode, 0)
        once = {name: self.read(name) for name, _, _ in CASES}
        again = self.run_script()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout, "")
        for name, _, _ in CASES:
            with self.subTest(name):
                self.assertEqual(self.read(name), once[name])

    def test_check_lists_the_sources_without_the_line_and_changes_nothing(self):
        before = {name: self.read(name) for name, _, _ in CASES}
        result = self.run_script("--check")
        self.assertEqual(result.returncode, 1)
        expected = sorted(name for name, _, after in CASES if after is not None)
        self.assertEqual(result.stdout.split(), expected)
        for name, _, _ in CASES:
            with self.subTest(name):
                self.assertEqual(self.read(name), before[name])

        self.assertEqual(self.run_script().returncode, 0)
        result = self.run_script("--check")
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_another_licence_line_is_left_and_reported(self):
        other = b"// SPDX-License-Identifier: MIT\nint m;\n"
        self.write("core/Borrowed.cpp", other)
        result = self.run_script()
        self.assertEqual(result.returncode, 1)
        self.assertIn("core/Borrowed.cpp", result.stderr)
        self.assertEqual(self.read("core/Borrowed.cpp"), other)
        self.assertEqual(self.run_script("--check").returncode, 1)


if __name__ == "__main__":
    unittest.main()
