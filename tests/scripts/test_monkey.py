#!/usr/bin/env python3
"""scripts/monkey's judgement of a run, on small hand-made traces and stderr texts: when the game
counts as stuck, and which leak reports are the project's own; and the sweep as a user meets it,
against a stand-in binary (screens A and B; a monkey run on B dies with status 3) and a stand-in
cmake: its arguments, the repeat line of a faulty run, a build that fails."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import types
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# scripts/monkey has no .py suffix: its source is run into a module of its own.
MONKEY_PATH = os.path.join(ROOT, "scripts", "monkey")
monkey = types.ModuleType("monkey")
monkey.__file__ = MONKEY_PATH
with open(MONKEY_PATH, encoding="utf-8") as f:
    exec(compile(f.read(), MONKEY_PATH, "exec"), monkey.__dict__)


def touch(t, claimed=False):
    return {"t": t, "f": int(t * 30), "ev": "touch", "phase": "began", "x": 1, "y": 1, "claimed": claimed}


def setting(t, key, value):
    return {"t": t, "f": int(t * 30), "ev": "setting", "key": key, "type": "bool", "value": value}


def scene(t, name):
    return {"t": t, "f": int(t * 30), "ev": "scene", "name": name, "phase": "enter"}


class StuckTest(unittest.TestCase):
    def analyse(self, events):
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
            for e in events:
                f.write(json.dumps(e) + "\n")
            f.write('{"t":99,"f":1,"ev":"touch","pha')  # a line cut by a kill is ignored
        try:
            return monkey.analyse(f.name)
        finally:
            os.unlink(f.name)

    def test_cases(self):
        closed = [scene(0, "A"), setting(1, "touchState", False)]
        taps = [touch(1 + i) for i in range(40)]  # unclaimed, one a second up to t=40
        cases = [
            ("gate closed, nothing answers for 30 s", closed + taps, True),
            ("gate open", [scene(0, "A")] + taps, False),
            ("exit popup open", closed + [setting(2, "exitVisible", True)] + taps, False),
            ("level-up popup open",
             closed + [{"t": 2, "f": 60, "ev": "timeline", "file": "misc/levelUpMenu.csb", "op": "play"}] + taps, False),
            ("a scene change at 20 s", closed + taps[:19] + [scene(20.5, "B")] + taps[19:], False),
            ("a claimed touch at 20 s", closed + taps[:19] + [touch(20.5, True)] + taps[19:], False),
            ("gate reopened at 20 s", closed + taps[:19] + [setting(20.5, "touchState", True)] + taps[19:], False),
            ("exit popup closed at 5 s: 30 s from then", closed + [setting(2, "exitVisible", True),
                                                                  setting(5, "exitVisible", False)] + taps, True),
            ("29 s only", closed + taps[:29], False),
        ]
        for what, events, stuck in cases:
            with self.subTest(what):
                r = self.analyse(events)
                self.assertEqual(r["stuck"] is not None, stuck, r["stuck"])
        r = self.analyse(closed + taps)
        self.assertEqual(r["events"], 40)
        self.assertEqual(r["screens"], ["A"])


class LeakTest(unittest.TestCase):
    def test_only_leaks_through_our_code_count(self):
        libraries = """==1==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 5323 byte(s) in 255 object(s) allocated from:
    #0 0x7f in __interceptor_strdup ../asan_interceptors.cpp:439
    #1 0x7f  (<unknown module>)

Indirect leak of 16 byte(s) in 1 object(s) allocated from:
    #0 0x7f in malloc
    #1 0x7f in _XReply (/usr/lib/x86_64-linux-gnu/libX11.so.6+0x44)
"""
        ours = libraries + """
Direct leak of 64 byte(s) in 1 object(s) allocated from:
    #0 0x7f in operator new(unsigned long)
    #1 0x55 in engine::Sprite::create(std::string const&) %s/engine/src/scene/Sprite.cpp:20
""" % ROOT
        blocks, mine = monkey.our_leaks(libraries, "/x/tuftwick")
        self.assertEqual((len(blocks), mine), (2, []))
        blocks, mine = monkey.our_leaks(ours, "/x/tuftwick")
        self.assertEqual(len(blocks), 3)
        self.assertEqual(len(mine), 1)
        self.assertIn("Sprite.cpp", mine[0])


# Answers --list-scenes; a monkey run writes its trace (failing like the game when the trace's
# folder is missing), notes its command line in runs.log beside itself, and on screen B ends with 3.
FAKE_BINARY = """#!/usr/bin/env python3
import os, sys
args = sys.argv[1:]
here = os.path.dirname(os.path.abspath(__file__))
if args == ["--list-scenes"]:
    print("A\\nB")
    sys.exit(0)
with open(os.path.join(here, "runs.log"), "a") as log:
    log.write(" ".join(args) + "\\n")
# The game's fresh data folder, left behind as by a run that was killed.
os.makedirs(os.path.join(os.environ.get("TMPDIR", "/tmp"), "tuftwick-run-%d" % os.getpid()))
value = lambda name, default=None: args[args.index(name) + 1] if name in args else default
try:
    trace = open(value("--trace"), "w")
except OSError as e:
    sys.stderr.write("tuftwick: --trace: cannot write %s: %s\\n" % (value("--trace"), e.strerror))
    sys.exit(1)
scene = value("--scene", "A")
trace.write('{"t":0.033,"f":1,"ev":"scene","name":"%s","phase":"enter"}\\n' % scene)
trace.write('{"t":0.1,"f":3,"ev":"touch","phase":"began","x":1,"y":1,"claimed":true}\\n')
trace.write('{"t":0.2,"f":6,"ev":"app","op":"exit","code":%d}\\n' % (3 if scene == "B" else 0))
trace.close()
sys.exit(3 if scene == "B" else 0)
"""

# A cmake whose build fails as a compile error does, after a progress line.
FAKE_CMAKE = """#!/bin/sh
case " $* " in
  *" --build "*) echo "[1/9] Building CXX object engine/x.cpp.o"
                 echo "engine/src/x.cpp:3:1: error: expected ';' before '}' token"
                 echo "ninja: build stopped: subcommand failed."; exit 1 ;;
esac
exit 0
"""


class SweepTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tuftwick-monkeytest-")
        self.bin = os.path.join(self.dir, "bin", "tuftwick")
        os.makedirs(os.path.dirname(self.bin))
        with open(self.bin, "w") as f:
            f.write(FAKE_BINARY)
        os.chmod(self.bin, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)
        shutil.rmtree(os.path.join(ROOT, "build", "monkey", "faults", "B-7"), ignore_errors=True)

    def monkey(self, *args, env=None):
        return subprocess.run([sys.executable, MONKEY_PATH] + list(args), capture_output=True, text=True,
                              env=env or os.environ, timeout=120)

    def runs(self):
        log = os.path.join(os.path.dirname(self.bin), "runs.log")
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return f.read().splitlines()

    def test_the_repeat_line_repeats_the_run(self):
        tmp = os.path.join(self.dir, "tmp")
        os.makedirs(tmp)
        r = self.monkey("--bin", self.bin, "--actions", "5", "--seeds", "1", "--first-seed", "7", "--jobs", "1",
                        env=dict(os.environ, TMPDIR=tmp))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(os.listdir(tmp), [], "the sweep left the runs' folders behind")
        m = re.search(r"kept in (\S+); repeat: (.*)$", r.stdout, re.M)
        self.assertIsNotNone(m, r.stdout)
        kept, line = m.group(1), m.group(2)
        self.assertIn("exit status 3", r.stdout)
        self.assertTrue(os.path.isfile(os.path.join(kept, "trace.jsonl")))
        # Run as printed, from another folder: the same run, its trace beside the kept one.
        again = subprocess.run(["bash", "-c", line], cwd=self.dir, capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, TMPDIR=tmp))  # the stand-in leaves its folder there
        self.assertEqual(again.returncode, 3, again.stderr)
        with open(os.path.join(kept, "trace.jsonl")) as a, open(os.path.join(kept, "repeat.jsonl")) as b:
            self.assertEqual(a.read(), b.read())
        # The same options but the trace's place (B's run was the last of the sweep: one job).
        no_trace = lambda line: re.sub(r"--trace \S+", "", line)
        self.assertEqual(no_trace(self.runs()[-2]), no_trace(self.runs()[-1]))
        self.assertIn("--scene B", self.runs()[-1])

    def test_bad_arguments_are_refused_before_any_run(self):
        cases = [
            (["--screens", "NoSuch"], "no screen is named NoSuch (known: A, B)"),
            (["--screens", "A,Nope"], "no screen is named Nope"),
            (["--seeds", "0"], "--seeds: '0' is not 1 or more"),
            (["--actions", "many"], "--actions: 'many' is not a whole number"),
            (["--first-seed", "18446744073709551616"], "--first-seed"),
            (["--first-seed", "18446744073709551615", "--seeds", "2"], "past the largest seed"),
            (["--jobs", "0"], "--jobs"),
            (["--wiggle"], "unrecognized arguments: --wiggle"),
        ]
        for args, mention in cases:
            with self.subTest(args):
                r = self.monkey("--bin", self.bin, *args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(mention, r.stderr)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertEqual(r.stdout, "")
        self.assertEqual(self.runs(), [], "a run started before the arguments were checked")

    def test_help_builds_and_runs_nothing(self):
        fake = os.path.join(self.dir, "fakebin")
        os.makedirs(fake)
        marker = os.path.join(self.dir, "cmake-ran")
        with open(os.path.join(fake, "cmake"), "w") as f:
            f.write("#!/bin/sh\ntouch %s\nexit 1\n" % marker)
        os.chmod(os.path.join(fake, "cmake"), 0o755)
        r = self.monkey("--help", env=dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"]))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("scripts/monkey [--actions N]", r.stdout)
        self.assertFalse(os.path.exists(marker))

    def test_a_failed_build_shows_its_errors(self):
        fake = os.path.join(self.dir, "fakebin")
        os.makedirs(fake)
        with open(os.path.join(fake, "cmake"), "w") as f:
            f.write(FAKE_CMAKE)
        os.chmod(os.path.join(fake, "cmake"), 0o755)
        r = self.monkey("--preset", "debug", env=dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"]))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("engine/src/x.cpp:3:1: error: expected ';'", r.stderr)
        self.assertIn("monkey: the build failed", r.stderr)
        self.assertNotIn("[1/9]", r.stderr, "progress lines are left out")


if __name__ == "__main__":
    sys.exit(unittest.main())
