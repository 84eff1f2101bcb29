#!/usr/bin/env python3
"""The scripts in scripts/ as a new contributor meets them: every one answers --help with its usage
and status 0, changing nothing; a bad argument gets one clear line and status 2, before anything is
built or installed; a build that fails shows its errors.

The tools the scripts drive (cmake, ctest, clang-format, apt-get, sudo, dpkg-query) are stand-ins
on PATH that note each call, so a --help or a refused argument that builds, formats or installs is
caught. TUFTWICK_BIN names the built binary for scripts/play (which passes its options on)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("TUFTWICK_BIN", os.path.join(ROOT, "build", "debug", "tuftwick"))
TOOLS = ("cmake", "ctest", "clang-format", "apt-get", "sudo", "dpkg-query")


class ScriptsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tuftwick-scriptstest-")
        self.fake = os.path.join(self.dir, "fakebin")
        self.calls = os.path.join(self.dir, "calls.log")
        os.makedirs(self.fake)
        for tool in TOOLS:
            path = os.path.join(self.fake, tool)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' % (tool, self.calls))
            os.chmod(path, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_script(self, name, args, env=None):
        e = dict(os.environ, PATH=self.fake + os.pathsep + os.environ["PATH"])
        e.pop("DISPLAY", None)
        e.pop("WAYLAND_DISPLAY", None)
        e.update(env or {})
        return subprocess.run([os.path.join(ROOT, "scripts", name)] + args, capture_output=True, text=True,
                              env=e, cwd=self.dir, timeout=120)

    def tool_calls(self):
        if not os.path.exists(self.calls):
            return ""
        with open(self.calls) as f:
            return f.read()

    def test_help(self):
        cases = [
            ("format", "scripts/format --check"),
            ("test", "PRESETS=\"debug\""),
            ("bootstrap", "Debian package"),
            ("fuzz", "scripts/fuzz TARGET [SECONDS]"),
            ("monkey", "scripts/monkey [--actions N]"),
            ("contact-sheet", "scripts/contact-sheet [--out FILE]"),
            ("qa-snapshot", "scripts/qa-snapshot --compare BEFORE AFTER"),
            ("play", "scripts/play [TUFTWICK OPTIONS...]"),
            ("web", "scripts/web [--port N] [--build-only]"),
        ]
        for name, mention in cases:
            for flag in ("--help", "-h"):
                with self.subTest(name + " " + flag):
                    os.remove(self.calls) if os.path.exists(self.calls) else None
                    r = self.run_script(name, [flag], {"TUFTWICK_BIN": BIN})
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertIn(mention, r.stdout)
                    self.assertEqual(self.tool_calls(), "", "--help ran a tool")
        # play's help goes on with the game's own options.
        r = self.run_script("play", ["--help"], {"TUFTWICK_BIN": BIN})
        self.assertIn("usage: tuftwick", r.stdout)
        self.assertIn("--list-scenes", r.stdout)

    def test_bad_arguments(self):
        cases = [
            ("format", ["--bogus"], {}, "format: unknown argument --bogus"),
            ("format", ["--check", "--check"], {}, "format: one argument at most"),
            ("test", ["debug"], {}, "test: takes no arguments, not 'debug'"),
            ("test", [], {"JOBS": "many"}, "test: JOBS must be a whole number"),
            ("bootstrap", ["now"], {}, "bootstrap: takes no arguments"),
            ("fuzz", ["fuzz_nosuch"], {}, "fuzz: no target fuzz_nosuch (known: fuzz_image fuzz_layout"),
            ("fuzz", ["all", "ten"], {}, "fuzz: SECONDS must be a whole number, not 'ten'"),
            ("fuzz", ["all", "1", "2"], {}, "fuzz: at most two arguments"),
            ("fuzz", ["--seconds", "5"], {}, "fuzz: unknown option --seconds"),
            ("fuzz", [], {"FUZZ_JOBS": "0"}, "fuzz: FUZZ_JOBS must be a whole number of at least 1"),
            ("monkey", ["--seeds", "0"], {}, "monkey: argument --seeds: '0' is not 1 or more"),
            ("contact-sheet", ["nosuch.qa"], {}, "contact-sheet: no QA script nosuch.qa (no such file)"),
            ("contact-sheet", ["--wide"], {}, "contact-sheet: unrecognized arguments: --wide"),
            ("qa-snapshot", [], {}, "qa-snapshot: OUT, the folder for the snapshot, is needed"),
            ("qa-snapshot", ["out", "nosuch.qa"], {}, "qa-snapshot: no QA script nosuch.qa"),
            ("qa-snapshot", ["--compare", "a"], {}, "qa-snapshot: --compare takes two folders"),
            ("qa-snapshot", ["--compare", "nosuch", "."], {}, "qa-snapshot: --compare: nosuch is not a folder"),
            ("qa-snapshot", ["--wide"], {}, "qa-snapshot: unknown option --wide"),
            ("web", ["--port", "0"], {}, "web: --port must be a number from 1 to 65535, not '0'"),
            ("web", ["--port=http"], {}, "web: --port must be a number from 1 to 65535, not 'http'"),
            ("web", ["--port"], {}, "web: --port needs a value"),
            ("web", ["--serve"], {}, "web: unknown option '--serve'"),
            # play passes its options on: the game's own line (and the pointer to its --help).
            ("play", ["--bogus"], {"TUFTWICK_BIN": BIN, "DISPLAY": ":97"}, "tuftwick: unknown option --bogus"),
        ]
        for name, args, env, mention in cases:
            with self.subTest(name + " " + " ".join(args)):
                os.remove(self.calls) if os.path.exists(self.calls) else None
                r = self.run_script(name, args, env)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(mention, r.stderr)
                lines = r.stderr.strip().splitlines()
                self.assertEqual(len(lines), 2 if name == "play" else 1, r.stderr)
                self.assertEqual(self.tool_calls(), "", "a refused argument ran a tool")

    def test_a_failed_fuzz_build_shows_its_errors(self):
        with open(os.path.join(self.fake, "cmake"), "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" --build "*)\n'
                    '  echo "[3/40] Building CXX object fuzz/fuzz_script.cpp.o"\n'
                    '  echo "fuzz/fuzz_script.cpp:9:5: error: use of undeclared identifier \'oops\'"\n'
                    '  echo "ninja: build stopped: subcommand failed."; exit 1 ;;\nesac\nexit 0\n')
        r = self.run_script("fuzz", ["fuzz_script", "1"])
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("fuzz/fuzz_script.cpp:9:5: error: use of undeclared identifier 'oops'", r.stderr)
        self.assertIn("fuzz: the build failed (its whole output: ", r.stderr)
        self.assertNotIn("[3/40]", r.stderr, "ninja's progress lines are left out")


if __name__ == "__main__":
    sys.exit(unittest.main())
