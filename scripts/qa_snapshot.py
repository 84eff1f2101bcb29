"""Plays every QA script headless and keeps what it did: the trace and every capture.

Run through scripts/qa-snapshot, which builds the binary first. Each script runs as its "# Run:"
line says, in a data folder of its own under OUT/<script>/, with its trace in OUT/<script>.jsonl.
Two snapshots taken before and after a change compare with `diff -r BEFORE AFTER` (or --compare):
a change that keeps behaviour keeps every trace and capture byte for byte.
"""
import argparse
import filecmp
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from contact_sheet import Parser, check_scripts, start_scene  # noqa: E402


def snapshot(binary, assets, out, scripts):
    failed = 0
    os.makedirs(out, exist_ok=True)
    for path in scripts:
        stem = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            _, scene = start_scene(f.read())
        data = os.path.join(out, stem)
        os.makedirs(data, exist_ok=True)
        args = [binary, "--headless", "--assets", assets, "--data-dir", data, "--script",
                os.path.abspath(path), "--trace", os.path.join(out, stem + ".jsonl")]
        if scene:
            args += ["--scene", scene]
        run = subprocess.run(args, cwd=data, capture_output=True, text=True, timeout=900)
        if run.returncode != 0:
            failed += 1
            print(f"qa-snapshot: {path}: status {run.returncode}: {run.stderr.strip()[-300:]}",
                  file=sys.stderr)
        # The store and its journal change with every run's timing; only what the game showed and
        # traced is compared.
        for name in os.listdir(data):
            if name.startswith("settings.db") or name.endswith(".lock"):
                os.remove(os.path.join(data, name))
    return failed


def compare(a, b):
    """Names every file that differs or is missing between two snapshots; 0 when they are equal."""
    diffs = []

    def walk(cmp, rel):
        for name in cmp.left_only + cmp.right_only + cmp.diff_files + cmp.funny_files:
            diffs.append(os.path.join(rel, name))
        for name, sub in cmp.subdirs.items():
            walk(sub, os.path.join(rel, name))

    walk(filecmp.dircmp(a, b), "")
    for d in sorted(diffs):
        print(f"differs: {d}")
    return 1 if diffs else 0


def main():
    ap = Parser(prog="qa-snapshot", description=__doc__.splitlines()[0])
    ap.add_argument("--bin")
    ap.add_argument("--assets")
    ap.add_argument("--check-args", action="store_true", help="check the arguments and stop (the wrapper, before it builds)")
    ap.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    ap.add_argument("out", nargs="?")
    ap.add_argument("scripts", nargs="*")
    opts = ap.parse_args()
    if opts.compare:
        for d in opts.compare:
            if not os.path.isdir(d):
                ap.error(f"--compare: {d} is not a folder")
        return compare(*opts.compare)
    check_scripts(ap, opts.scripts)
    if opts.out and os.path.exists(opts.out) and not os.path.isdir(opts.out):
        ap.error(f"OUT {opts.out} is not a folder")
    if opts.check_args:
        return 0
    if not (opts.out and opts.bin and opts.assets):
        ap.error("OUT, --bin and --assets are needed (or --compare BEFORE AFTER)")
    scripts = opts.scripts or sorted(
        os.path.join("tests/qa", f) for f in os.listdir("tests/qa") if f.endswith(".qa"))
    return 1 if snapshot(os.path.abspath(opts.bin), os.path.abspath(opts.assets),
                         os.path.abspath(opts.out), scripts) else 0


if __name__ == "__main__":
    sys.exit(main())
