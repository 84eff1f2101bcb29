#!/usr/bin/env python3
"""scripts/play and the window on a real X server (Xvfb): the window's start holds one connection
to the display (so a server that resets when its last client leaves cannot vanish under it), and
Ctrl-C, sent to the whole process group as a terminal sends it, ends the script with the game's
own message and 128 + the signal's number.

TUFTWICK_BIN names the built binary (its assets beside it); skipped without Xvfb."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("TUFTWICK_BIN", os.path.join(ROOT, "build", "debug", "tuftwick"))
PLAY = os.path.join(ROOT, "scripts", "play")


def start_xvfb(audit_log):
    """An Xvfb on a free display, logging its clients; (process, ":N")."""
    r, w = os.pipe()
    log = open(audit_log, "wb")
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-audit", "4",
                          "-nolisten", "tcp"], pass_fds=(w,), stdout=log, stderr=log, start_new_session=True)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as f:
        while not number.endswith(b"\n"):
            c = f.read(1)
            if not c:
                break
            number += c
    log.close()
    if not number.strip():
        x.kill()
        x.wait()
        raise unittest.SkipTest("Xvfb did not start")
    return x, ":" + number.decode().strip()


@unittest.skipUnless(shutil.which("Xvfb"), "no Xvfb")
class WindowTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tuftwick-playtest-")
        self.audit = os.path.join(self.dir, "xvfb.log")
        self.xvfb, self.display = start_xvfb(self.audit)
        self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy", TUFTWICK_BIN=BIN)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def tearDown(self):
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_the_window_start_keeps_the_display(self):
        r = subprocess.run([BIN, "--frames", "3", "--scene", "Splash", "--data-dir", os.path.join(self.dir, "data")],
                           env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        # The game's clients, in order: the display must not lose its last client between the
        # start and the end (a reset server refuses the next connection for a moment).
        time.sleep(0.2)  # the server writes its disconnect lines after the client has gone
        with open(self.audit, errors="replace") as f:
            lines = [l for l in f if "connected" in l]
        alive, sessions = 0, 0
        for l in lines:
            if " disconnected" in l:
                alive -= 1
            else:
                if alive == 0:
                    sessions += 1
                alive += 1
        self.assertEqual(sessions, 1, "the display was left without a client during the start:\n" + "".join(lines))

    def play_and_signal(self, sig, group):
        trace = os.path.join(self.dir, "t.jsonl")
        p = subprocess.Popen([PLAY, "--scene", "MainMenu", "--data-dir", os.path.join(self.dir, "data"),
                              "--trace", trace], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        # Signal once the run loop is going (the launch is traced): a wait for a state, bounded.
        for _ in range(3000):
            if os.path.exists(trace):
                with open(trace, errors="replace") as f:
                    if '"launch"' in f.read():
                        break
            time.sleep(0.01)
        if group:
            os.killpg(p.pid, sig)  # what a terminal's Ctrl-C does: the whole foreground group
        else:
            os.kill(p.pid, sig)
        out, err = p.communicate(timeout=60)
        return p.returncode, err.decode(errors="replace"), trace

    def test_ctrl_c_ends_with_the_games_message_and_130(self):
        rc, err, trace = self.play_and_signal(signal.SIGINT, group=True)
        self.assertEqual(rc, 130, err[-1000:])
        self.assertTrue(err.rstrip().endswith("tuftwick: interrupted (SIGINT)"), err[-1000:])
        with open(trace) as f:
            self.assertIn('"signal":"SIGINT"', f.read().splitlines()[-1])

    def test_a_signal_to_the_script_alone_reaches_the_game(self):
        rc, err, _ = self.play_and_signal(signal.SIGTERM, group=False)
        self.assertEqual(rc, 128 + signal.SIGTERM, err[-1000:])
        self.assertIn("tuftwick: interrupted (SIGTERM)", err)


if __name__ == "__main__":
    sys.exit(unittest.main())
