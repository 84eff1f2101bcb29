"""The contact sheet: plays QA scripts headless and lays their captures out, labelled.

Run through scripts/contact-sheet, which builds the binary first. Every script is run as its
"# Run:" comment line says (its --scene, if any; else the scene of its first wait-scene line, or
the normal launch when that is the splash), with the working folder and the data folder a fresh
temporary folder, so its `capture NAME.png` lines (relative to the data folder) land there. Scripts without a capture line are skipped.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

# Screens in the order of the game, with the titles the sheet gives them; the binary's
# --list-scenes is asked first, so a new screen lands in its place.
TITLES = {
    "Splash": "Splash",
    "MainMenu": "Main menu",
    "GamePlaySceneIntro": "Intro story",
    "GamePlaySceneSelection": "Level map",
    "GamePlaySceneFaceSpa": "Face spa",
    "GamePlaySceneBeardSpa": "Beard spa",
    "GamePlaySceneMC": "Moustache trim",
    "GamePlaySceneBClean": "Beard trim and clean",
    "GamePlaySceneDressUp": "Dress-up",
    "GamePlaySceneHome": "Home story",
}

TILE_W, TILE_H = 160, 240  # a quarter of the 640 x 960 design area
GAP, MARGIN, PER_ROW = 12, 24, 7
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INK, PAPER, FRAME = (40, 40, 60), (250, 246, 238), (200, 190, 175)


def scene_order(binary):
    try:
        out = subprocess.run([binary, "--list-scenes"], capture_output=True, text=True, timeout=30)
        names = out.stdout.split() if out.returncode == 0 else []
    except OSError:
        names = []
    return names or list(TITLES)


def start_scene(text):
    """The scene a script starts on, and the --scene it needs (None: the normal launch)."""
    run = re.search(r"^#\s*Run:(.*)$", text, re.M)
    first = re.search(r"^\s*wait-scene\s+(\S+)", text, re.M)
    if run:
        named = re.search(r"--scene\s+(\S+)", run.group(1))
        arg = named.group(1) if named else None
    else:
        arg = first.group(1) if first and first.group(1) != "Splash" else None
    return (arg or (first.group(1) if first else "Splash")), arg


def captures(text):
    return [m.group(1).strip() for m in re.finditer(r"^\s*capture\s+(.+?)\s*(?:#.*)?$", text, re.M)]


def play(binary, assets, script, scene, folder):
    # Its own settings store (runs side by side must not share the touch gate), and its captures
    # land in the data folder.
    data = folder
    args = [binary, "--headless", "--assets", assets, "--data-dir", data, "--script", script]
    if scene:
        args += ["--scene", scene]
    out = subprocess.run(args, cwd=folder, capture_output=True, text=True, timeout=600)
    return out.returncode, (out.stderr.strip().splitlines() or [""])[-1]


def caption(script_stem, capture):
    stem = os.path.splitext(os.path.basename(capture))[0]
    if stem.startswith(script_stem + "-"):
        stem = stem[len(script_stem) + 1:]
    return stem.replace("-", " ").replace("_", " ")


def layout(rows, out_path):
    font = ImageFont.truetype(FONT, 15)
    bold = ImageFont.truetype(FONT_BOLD, 20)
    title = ImageFont.truetype(FONT_BOLD, 28)
    head_h, cap_h = 34, 24
    lines = []  # (row label or None, [(image path or None, caption)])
    for label, shots in rows:
        for i in range(0, max(len(shots), 1), PER_ROW):
            lines.append((label if i == 0 else None, shots[i:i + PER_ROW]))
    width = 2 * MARGIN + PER_ROW * TILE_W + (PER_ROW - 1) * GAP
    height = MARGIN + 48 + sum((head_h if l else 0) + TILE_H + cap_h + GAP for l, _ in lines) + MARGIN
    sheet = Image.new("RGB", (width, height), PAPER)
    draw = ImageDraw.Draw(sheet)
    draw.text((MARGIN, MARGIN), "Tuftwick: every screen, from the QA scripts", font=title, fill=INK)
    y = MARGIN + 48
    for label, shots in lines:
        if label:
            draw.text((MARGIN, y + 6), label, font=bold, fill=INK)
            y += head_h
        for i, (path, text) in enumerate(shots):
            x = MARGIN + i * (TILE_W + GAP)
            draw.rectangle([x - 1, y - 1, x + TILE_W, y + TILE_H], outline=FRAME)
            if path:
                with Image.open(path) as im:
                    sheet.paste(im.convert("RGB").resize((TILE_W, TILE_H), Image.LANCZOS), (x, y))
            else:
                draw.text((x + 8, y + TILE_H // 2), "not captured", font=font, fill=(180, 40, 40))
            tw = draw.textlength(text, font=font)
            draw.text((x + max(0, (TILE_W - tw) / 2), y + TILE_H + 4), text, font=font, fill=INK)
        y += TILE_H + cap_h + GAP
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    sheet.save(out_path, optimize=True)


class Parser(argparse.ArgumentParser):
    """Bad arguments: one line naming the fault and status 2 (the wrapper's name, not Python's)."""

    def error(self, message):
        name = self.prog
        sys.stderr.write(f"{name}: {message} (scripts/{name} --help)\n")
        sys.exit(2)


def check_scripts(ap, scripts):
    """Every script named must be a readable file."""
    for path in scripts:
        if not os.path.isfile(path):
            ap.error(f"no QA script {path}" + ("" if os.path.exists(path) else " (no such file)"))
        if not os.access(path, os.R_OK):
            ap.error(f"cannot read {path}")


def main():
    ap = Parser(prog="contact-sheet", description=__doc__.splitlines()[0])
    ap.add_argument("--bin")
    ap.add_argument("--assets")
    ap.add_argument("--check-args", action="store_true", help="check the arguments and stop (the wrapper, before it builds)")
    ap.add_argument("--out", default="docs/screens/contact-sheet.png")
    ap.add_argument("--keep", help="also copy every capture into this folder")
    ap.add_argument("scripts", nargs="*")
    opts = ap.parse_args()
    check_scripts(ap, opts.scripts)
    if os.path.isdir(opts.out):
        ap.error(f"--out {opts.out} is a folder, not a file")
    if opts.keep and os.path.exists(opts.keep) and not os.path.isdir(opts.keep):
        ap.error(f"--keep {opts.keep} is not a folder")
    if opts.check_args:
        return 0
    if not (opts.bin and opts.assets):
        ap.error("--bin and --assets are needed")
    binary, assets = os.path.abspath(opts.bin), os.path.abspath(opts.assets)
    scripts = opts.scripts or sorted(
        os.path.join("tests/qa", f) for f in os.listdir("tests/qa") if f.endswith(".qa"))

    order = scene_order(binary)
    jobs = []
    for path in scripts:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        shots = captures(text)
        if not shots:
            continue
        scene, arg = start_scene(text)
        rank = order.index(scene) if scene in order else len(order)
        jobs.append((rank, path, scene, arg, shots))
    jobs.sort(key=lambda j: (j[0], j[1]))

    failed = []
    with tempfile.TemporaryDirectory(prefix="tuftwick-sheet-") as tmp:
        folders = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
            futures = {}
            for _, path, _, arg, _ in jobs:
                folder = folders[path] = os.path.join(tmp, os.path.basename(path))
                os.makedirs(folder)
                futures[path] = pool.submit(play, binary, assets, os.path.abspath(path), arg, folder)
            for path, fut in futures.items():
                status, last = fut.result()
                if status != 0:
                    failed.append(path)
                    print(f"contact-sheet: {path} ended with status {status}: {last}", file=sys.stderr)
        rows = []
        for _, path, scene, arg, shots in jobs:
            stem = os.path.splitext(os.path.basename(path))[0]
            tiles = []
            for shot in shots:
                file = os.path.join(folders[path], shot)
                if not os.path.isfile(file):
                    print(f"contact-sheet: {path}: no capture {shot}", file=sys.stderr)
                    file = None
                elif opts.keep:
                    os.makedirs(opts.keep, exist_ok=True)
                    shutil.copy(file, os.path.join(opts.keep, os.path.basename(shot)))
                tiles.append((file, caption(stem, shot)))
            start = "from launch" if arg is None else TITLES.get(scene, scene)
            rows.append((f"{os.path.basename(path)}  ({start})", tiles))
        layout(rows, opts.out)
    print(f"contact-sheet: {opts.out} ({sum(len(r[1]) for r in rows)} pictures from {len(rows)} scripts)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
