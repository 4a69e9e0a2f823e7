# SPDX-License-Identifier: GPL-3.0-or-later

"""scripts/clang-tidy-changed on a small project of its own, with a stand-in clang-tidy that
logs the files it is given and finds fault with any file holding FAULT: a second run checks
nothing; a changed header brings back exactly the files that include it; a finding is never
stamped; the configuration, the compile command and clang-tidy's version each bring files
back; files the pattern does not name are never checked."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "clang-tidy-changed")

FAKE_TIDY = """#!%s
import os, sys
if sys.argv[1] == "--version":
    print(open(os.environ["TIDY_VERSION_FILE"]).read())
    sys.exit(0)
source = sys.argv[-1]
with open(os.environ["TIDY_LOG"], "a") as log:
    log.write(os.path.basename(source) + "\\n")
text = open(source).read()
for line in text.splitlines():
    if line.startswith('#include "'):
        text += open(os.path.join(os.path.dirname(source), line.split('"')[1])).read()
if "FAULT" in text:
    print(source + ":1:1: error: a finding [bugprone-x]")
    sys.exit(1)
""" % sys.executable

FILES = {
    "src/a.cpp": '#include "shared.h"\nint a() { return shared(); }\n',
    "src/b.cpp": '#include "shared.h"\n#include "b.h"\nint b() { return shared() + bee(); }\n',
    "src/c.cpp": "int c() { return 3; }\n",
    "src/shared.h": "inline int shared() { return 1; }\n",
    "src/b.h": "inline int bee() { return 2; }\n",
    "other/d.cpp": "int d() { return 4; }\n",
    ".clang-tidy": "Checks: '-*,bugprone-*'\n",
}

# step, what changes before the run, files checked, exit status
STEPS = [
    ("first run checks every named file", [], ["a.cpp", "b.cpp", "c.cpp"], 0),
    ("a second run checks nothing", [], [], 0),
    ("a header brings back the files that include it", [("edit", "src/b.h")], ["b.cpp"], 0),
    ("a shared header brings back both", [("edit", "src/shared.h")], ["a.cpp", "b.cpp"], 0),
    ("a finding fails the run", [("fault", "src/c.cpp")], ["c.cpp"], 1),
    ("a file with a finding is checked again", [], ["c.cpp"], 1),
    ("mended, it passes and is stamped", [("mend", "src/c.cpp")], ["c.cpp"], 0),
    ("then it rests", [], [], 0),
    ("the configuration brings back every file", [("edit", ".clang-tidy")],
     ["a.cpp", "b.cpp", "c.cpp"], 0),
    ("a compile command brings back its file", [("define", "src/a.cpp")], ["a.cpp"], 0),
    ("another clang-tidy brings back every file", [("version", "")],
     ["a.cpp", "b.cpp", "c.cpp"], 0),
    ("a new include is followed", [("include", "src/c.cpp")], ["c.cpp"], 0),
    ("and the header it names counts from then on", [("edit", "src/b.h")], ["b.cpp", "c.cpp"], 0),
]


class ClangTidyChanged(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sealbook-tidy-")
        self.addCleanup(shutil.rmtree, self.root)
        for name, text in FILES.items():
            self.write(name, text)
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)
        self.tidy = os.path.join(self.root, "fake-clang-tidy")
        self.write("fake-clang-tidy", FAKE_TIDY)
        os.chmod(self.tidy, 0o755)
        self.log = os.path.join(self.root, "tidy.log")
        self.version = os.path.join(self.root, "version")
        self.write("version", "fake clang-tidy 1\n")
        self.defines = {}
        self.write_database()

    def write(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.root, name)) as f:
            return f.read()

    def write_database(self):
        entries = []
        for name in ("src/a.cpp", "src/b.cpp", "src/c.cpp", "other/d.cpp"):
            arguments = ["c++", "-std=c++20"] + self.defines.get(name, []) + [
                "-o", name + ".o", "-c", os.path.join(self.root, name)]
            entries.append({"directory": self.build, "file": os.path.join(self.root, name),
                            "arguments": arguments, "output": name + ".o"})
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)

    def change(self, kind, name):
        if kind == "edit":
            self.write(name, self.read(name) + "// edited\n")
        elif kind == "fault":
            self.write(name, self.read(name) + "// FAULT\n")
        elif kind == "mend":
            self.write(name, self.read(name).replace("// FAULT\n", ""))
        elif kind == "define":
            self.defines[name] = ["-DEXTRA=1"]
            self.write_database()
        elif kind == "version":
            self.write("version", "fake clang-tidy 2\n")
        elif kind == "include":
            self.write(name, '#include "b.h"\n' + self.read(name))

    def run_script(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        env = dict(os.environ, TIDY_LOG=self.log, TIDY_VERSION_FILE=self.version)
        run = subprocess.run([sys.executable, SCRIPT, "-p", self.build, "--clang-tidy",
                              self.tidy, "-j", "2", "/src/"],
                             capture_output=True, text=True, env=env, timeout=120)
        checked = sorted(self.read("tidy.log").split()) if os.path.exists(self.log) else []
        return run, checked

    def test_steps(self):
        for step, changes, checked, status in STEPS:
            with self.subTest(step):
                for kind, name in changes:
                    self.change(kind, name)
                run, seen = self.run_script()
                self.assertEqual(seen, checked, run.stdout + run.stderr)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                if status:
                    self.assertIn("a finding [bugprone-x]", run.stdout)

    def test_unlistable_includes_fail_the_file(self):
        self.write("src/a.cpp", '#include "missing.h"\n')
        run, seen = self.run_script()
        self.assertEqual(run.returncode, 1)
        self.assertIn("cannot list the includes of", run.stdout)
        self.assertEqual(seen, ["b.cpp", "c.cpp"])


if __name__ == "__main__":
    unittest.main()
