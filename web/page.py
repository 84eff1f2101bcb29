"""Builds the page around the linked game: index.html and the app manifest copied, the icons made
from the game's own art, the assets packed into tuftwick.data (with its loader tuftwick-data.js;
packed again only when an asset changed), and the service worker written with this build's file
list and version (a hash of every file it caches), so a new build served is a new worker.

Run by the emscripten build (web/CMakeLists.txt, target `page`).
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys

ICON_ART = "scenes/man_head.png"
ICON_BACKGROUND = (255, 184, 77, 255)
PAGE_FILES = ["index.html", "manifest.webmanifest"]
CACHED = ["./", "index.html", "manifest.webmanifest", "icon-192.png", "icon-512.png", "tuftwick.js",
          "tuftwick.wasm", "tuftwick-data.js", "tuftwick.data"]


def tree_hash(root):
    h = hashlib.sha256()
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            h.update(os.path.relpath(path, root).encode() + b"\0")
            with open(path, "rb") as f:
                h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def copy_if_changed(src, dst):
    if os.path.exists(dst):
        with open(src, "rb") as a, open(dst, "rb") as b:
            if a.read() == b.read():
                return
    shutil.copyfile(src, dst)


def make_icons(assets, out):
    from PIL import Image, ImageDraw

    art = os.path.join(assets, ICON_ART)
    for size in (192, 512):
        dst = os.path.join(out, "icon-%d.png" % size)
        if os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(art):
            continue
        icon = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        ImageDraw.Draw(icon).rounded_rectangle((0, 0, size - 1, size - 1), radius=size // 5, fill=ICON_BACKGROUND)
        head = Image.open(art).convert("RGBA")
        scale = size * 0.8 / max(head.size)
        head = head.resize((max(1, round(head.width * scale)), max(1, round(head.height * scale))), Image.LANCZOS)
        icon.alpha_composite(head, ((size - head.width) // 2, (size - head.height) // 2))
        icon.save(dst + ".tmp", "PNG")
        os.replace(dst + ".tmp", dst)


def pack(assets, out, packager):
    stamp = os.path.join(out, "tuftwick.data.hash")
    want = tree_hash(assets)
    data, loader = os.path.join(out, "tuftwick.data"), os.path.join(out, "tuftwick-data.js")
    if os.path.exists(stamp) and os.path.exists(data) and os.path.exists(loader):
        with open(stamp) as f:
            if f.read().strip() == want:
                return
    # Run in the output folder: the loader fetches the data file by the name given here.
    subprocess.run([sys.executable, packager, "tuftwick.data", "--preload", os.path.abspath(assets) + "@/assets",
                    "--js-output=tuftwick-data.js", "--no-node"], cwd=out, check=True)
    with open(stamp, "w") as f:
        f.write(want + "\n")


def write_worker(source, out):
    h = hashlib.sha256()
    for name in CACHED[1:]:
        with open(os.path.join(out, name), "rb") as f:
            h.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
    with open(os.path.join(source, "sw.js")) as f:
        text = f.read()
    text = text.replace("@VERSION@", h.hexdigest()[:16]).replace("@FILES@", json.dumps(CACHED))
    dst = os.path.join(out, "sw.js")
    if os.path.exists(dst):
        with open(dst) as f:
            if f.read() == text:
                return
    with open(dst + ".tmp", "w") as f:
        f.write(text)
    os.replace(dst + ".tmp", dst)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    ap.add_argument("--assets", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--packager", required=True)
    o = ap.parse_args()
    os.makedirs(o.out, exist_ok=True)
    for name in PAGE_FILES:
        copy_if_changed(os.path.join(o.source, name), os.path.join(o.out, name))
    make_icons(o.assets, o.out)
    pack(o.assets, o.out, o.packager)
    write_worker(o.source, o.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
