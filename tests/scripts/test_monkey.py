#!/usr/bin/env python3
"""scripts/monkey's judgement of a run, on small hand-made traces and stderr texts: when the game
counts as stuck, and which leak reports are the project's own."""
import json
import os
import sys
import tempfile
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


if __name__ == "__main__":
    sys.exit(unittest.main())
