#!/usr/bin/env python3
"""Sound recipes -> sound files, for the asset build (tools/assets.cmake).

A recipe file holds one sound per line (`#` starts a comment):

    <dest> tone <sox synth arguments...>    sox -n -r 44100 -c 1 out.wav synth <args...>
    <dest> melody [vol=V] <note>:<seconds> ... plucked sine notes (C5, Bb3) or rests (r), in a
                                             row, at volume V (0 < V <= 1, default 1); write sharps
                                             as flats (Gb4 for F sharp 4): "#" starts a comment
    <dest> speak [voice=V] [pitch=P] <text...>  espeak-ng, a cheerful voice (V an espeak-ng voice
                                             such as en+m3, default en+f3; P 0..99, default 60)
    <dest> noise <seconds> <white|pink|brown> [sox effects...]

The dest is relative to the asset directory and ends in .mp3 (encoded with lame) or .wav.

Two commands:
    sounds.py split WORKDIR RECIPES...   check every line; write one WORKDIR/<dest>.recipe per
                                         sound (rewritten only when its line changed, so only that
                                         sound is made again); print the dests, one a line
    sounds.py make RECIPE OUT            make one sound from a .recipe file written by split

Every tool is run with an argument vector, never through a shell; a dest may not leave the asset
directory. Errors name the recipe file and line and exit with status 1.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

KINDS = ("tone", "melody", "speak", "noise")
NOISES = ("white", "pink", "brown")
NOTE = re.compile(r"^([A-Ga-g])([#b]?)(-?\d)$")
RATE = "44100"


class RecipeError(Exception):
    pass


def check_dest(dest):
    if not dest or dest.startswith("/") or "\\" in dest or "\0" in dest:
        raise RecipeError(f'dest "{dest}" must be a relative path inside the asset directory')
    parts = dest.split("/")
    if any(p in ("", ".", "..") for p in parts):
        raise RecipeError(f'dest "{dest}" must not contain empty, "." or ".." parts')
    if not re.match(r"^[A-Za-z0-9_.\-/]+$", dest):
        raise RecipeError(f'dest "{dest}" may hold only letters, digits, "_", "-", "." and "/"')
    if os.path.splitext(dest)[1].lower() not in (".mp3", ".wav"):
        raise RecipeError(f'dest "{dest}" must end in .mp3 or .wav')


def melody_volume(words):
    """The melody's volume (its optional first word vol=V) and the note words after it."""
    if not words or not words[0].startswith("vol="):
        return 1.0, words
    text = words[0][4:]
    try:
        volume = float(text)
    except ValueError:
        raise RecipeError(f'melody volume "{words[0]}": "{text}" is not a number') from None
    if not 0 < volume <= 1:
        raise RecipeError(f'melody volume "{words[0]}" must be more than 0 and at most 1')
    return volume, words[1:]


def parse_melody(words):
    notes = []
    for w in melody_volume(words)[1]:
        name, sep, secs = w.partition(":")
        if not sep:
            raise RecipeError(f'melody note "{w}" is not <note>:<seconds>')
        try:
            seconds = float(secs)
        except ValueError:
            raise RecipeError(f'melody note "{w}": "{secs}" is not a number of seconds') from None
        if not 0 < seconds <= 30:
            raise RecipeError(f'melody note "{w}": seconds must be more than 0 and at most 30')
        if name.lower() != "r" and not NOTE.match(name):
            raise RecipeError(f'melody note "{w}": "{name}" is not a note like C5, Bb3 or r')
        notes.append((name, seconds))
    if not notes:
        raise RecipeError("melody needs at least one note")
    return notes


SPEAK_VOICES = ("en+f3", "en+f4", "en+m3", "en+m7")


def speak_options(args):
    """(voice, pitch, text words) of a speak recipe's arguments."""
    voice, pitch, words = "en+f3", 60, list(args)
    while words and "=" in words[0] and words[0].split("=", 1)[0] in ("voice", "pitch"):
        key, value = words.pop(0).split("=", 1)
        if key == "voice":
            if value not in SPEAK_VOICES:
                raise RecipeError(f'speak: voice "{value}" is not one of {", ".join(SPEAK_VOICES)}')
            voice = value
        else:
            if not value.isdigit() or not 0 <= int(value) <= 99:
                raise RecipeError(f'speak: pitch "{value}" is not a whole number from 0 to 99')
            pitch = int(value)
    if not words:
        raise RecipeError("speak needs some text")
    return voice, pitch, words


def parse_line(line):
    """(dest, kind, args) of a recipe line, or None for a blank or comment line."""
    text = line.split("#", 1)[0].strip()
    if not text:
        return None
    words = text.split()
    if len(words) < 2:
        raise RecipeError("need <dest> <kind> <args...>")
    dest, kind, args = words[0], words[1], words[2:]
    check_dest(dest)
    if kind not in KINDS:
        raise RecipeError(f'kind "{kind}" is not one of {", ".join(KINDS)}')
    if kind in ("tone", "noise") and any(w.lower() == "noiseprof" for w in args):
        raise RecipeError("the noiseprof effect writes a file of its own and is not allowed")
    if kind == "tone" and not args:
        raise RecipeError("tone needs sox synth arguments")
    if kind == "melody":
        parse_melody(args)
    if kind == "speak":
        speak_options(args)
    if kind == "noise":
        if len(args) < 2:
            raise RecipeError("noise needs <seconds> <white|pink|brown>")
        try:
            secs = float(args[0])
        except ValueError:
            raise RecipeError(f'noise: "{args[0]}" is not a number of seconds') from None
        if not 0 < secs <= 60:
            raise RecipeError("noise: seconds must be more than 0 and at most 60")
        if args[1] not in NOISES:
            raise RecipeError(f'noise colour "{args[1]}" is not one of {", ".join(NOISES)}')
    return dest, kind, args


def split(workdir, recipe_files):
    seen = {}
    for path in recipe_files:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                where = f"{path}:{number}"
                try:
                    parsed = parse_line(line)
                except RecipeError as e:
                    raise RecipeError(f"{where}: {e}") from None
                if parsed is None:
                    continue
                dest = parsed[0]
                if dest in seen:
                    raise RecipeError(f'{where}: dest "{dest}" is already made at {seen[dest]}')
                seen[dest] = where
                target = os.path.join(workdir, dest + ".recipe")
                content = f"# {where}\n{line.strip()}\n"
                os.makedirs(os.path.dirname(target), exist_ok=True)
                old = None
                if os.path.exists(target):
                    with open(target, encoding="utf-8") as g:
                        old = g.read()
                if old != content:
                    with open(target, "w", encoding="utf-8") as g:
                        g.write(content)
    for dest in seen:
        print(dest)


def run(argv):
    res = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        message = (res.stderr or res.stdout).decode(errors="replace").strip()
        raise RecipeError(f"{argv[0]} failed ({res.returncode}): {message}")


def sox():
    return [shutil.which("sox") or "sox", "-R", "-q"]


def make_wav(kind, args, wav, tmp):
    if kind == "tone":
        run(sox() + ["-n", "-r", RATE, "-c", "1", wav, "synth"] + args)
    elif kind == "noise":
        seconds, colour, extra = args[0], args[1], args[2:]
        run(sox() + ["-n", "-r", RATE, "-c", "1", wav, "synth", seconds, colour + "noise"] + extra)
    elif kind == "melody":
        parts = []
        for i, (name, seconds) in enumerate(parse_melody(args)):
            part = os.path.join(tmp, f"note{i:03d}.wav")
            secs = f"{seconds:g}"
            if name.lower() == "r":
                run(sox() + ["-n", "-r", RATE, "-c", "1", part, "trim", "0", secs])
            else:
                # A plucked string over a quiet sine, faded out: soft enough for small ears.
                fade = f"{min(seconds, 0.05):g}"
                run(sox() + ["-n", "-r", RATE, "-c", "1", part, "synth", secs, "pluck", name,
                             "synth", secs, "sine", "mix", name, "fade", "0.005", secs, fade,
                             "vol", "0.7"])
            parts.append(part)
        run(sox() + parts + [wav, "vol", f"{melody_volume(args)[0]:g}"])
    elif kind == "speak":
        voice, pitch, words = speak_options(args)
        text_file = os.path.join(tmp, "text.txt")
        with open(text_file, "w", encoding="utf-8") as f:
            f.write(" ".join(words) + "\n")
        # The text goes through a file so that no word of it can be read as an option.
        run([shutil.which("espeak-ng") or "espeak-ng", "-v", voice, "-s", "150", "-p", str(pitch),
             "-w", wav, "-f", text_file])
    else:
        raise RecipeError(f'unknown kind "{kind}"')


def make(recipe, out):
    with open(recipe, encoding="utf-8") as f:
        lines = f.read().splitlines()
    where = lines[0][2:] if lines and lines[0].startswith("# ") else recipe
    try:
        parsed = parse_line(lines[-1] if lines else "")
        if parsed is None:
            raise RecipeError("empty recipe")
        dest, kind, args = parsed
        out_dir = os.path.dirname(os.path.abspath(out))
        os.makedirs(out_dir, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="sound-", dir=out_dir) as tmp:
            wav = os.path.join(tmp, "sound.wav")
            make_wav(kind, args, wav, tmp)
            final = os.path.join(tmp, "final" + os.path.splitext(out)[1])
            if out.lower().endswith(".mp3"):
                run([shutil.which("lame") or "lame", "--quiet", "-V", "4", wav, final])
            else:
                shutil.copyfile(wav, final)
            # Renamed into place only when complete: an interrupted build leaves no half file.
            os.replace(final, out)
    except RecipeError as e:
        raise RecipeError(f"{where}: {e}") from None


def main(argv):
    try:
        if len(argv) >= 3 and argv[1] == "split":
            split(argv[2], argv[3:])
        elif len(argv) == 4 and argv[1] == "make":
            make(argv[2], argv[3])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (RecipeError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
