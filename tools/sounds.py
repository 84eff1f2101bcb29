#!/usr/bin/env python3
"""Sound recipes -> sound files, for the asset build (tools/assets.cmake).

A recipe file holds one sound per line (`#` starts a comment; a line whose text ends in `\\`
goes on on the next line, so a long tune can be written one section a line):

    <dest> [level=DB] tone [loop] <sox synth arguments...>
                                    sox -n -r 44100 -c 1 out.wav synth <args...>
    <dest> [level=DB] melody [vol=V] <note>:<seconds> ... [| <note>:<seconds> ...]
                                    plucked sine notes (C5, Bb3) or rests (r), in a row, at
                                    volume V (0 < V <= 1, default 1); parts split by "|" are
                                    played together (a tune over its bass); write sharps as
                                    flats (Gb4 for F sharp 4): "#" starts a comment
    <dest> [level=DB] speak [voice=V] [pitch=HZ] [stretch=S] <text...>
                                    flite: V one of slt (default: a warm woman's voice), awb (a
                                    warm Scottish man), rms; HZ the mean pitch (60..400, default
                                    the voice's own), S the length factor (0.5..2, default 1)
    <dest> [level=DB] noise [loop] <seconds> <white|pink|brown> [sox effects...]

level=DB makes the sound that loud (RMS over the whole file, dBFS, -40..-6); speech is levelled
to -16 unless it says otherwise, after a gentle compressor and with the silence at its ends
trimmed. Whatever the level, no sample of a made file peaks above -1 dBFS (checked on the
encoded file). A `loop` tone or noise is made a little longer than asked and the extra is
cross-faded over its start, so played looped its end runs into its start with no seam: write
such a sound without fades (a tone's lengths, the first synth argument and the one after each
further "synth", are all its loop length).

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
import wave
import array
import math

KINDS = ("tone", "melody", "speak", "noise")
NOISES = ("white", "pink", "brown")
NOTE = re.compile(r"^([A-Ga-g])([#b]?)(-?\d)$")
RATE = "44100"
LOOP_OVERLAP = 0.3  # seconds of a loop's end cross-faded over its start
SPEECH_LEVEL = -16.0
PEAK_CEILING = -1.0  # dBFS, on the encoded file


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


def melody_parts(words):
    """The melody's note words, one list a part (parts are split by "|")."""
    parts = [[]]
    for w in melody_volume(words)[1]:
        if w == "|":
            parts.append([])
        else:
            parts[-1].append(w)
    return parts


def parse_melody(words):
    """The notes of every part: a list of [(name, seconds), ...]."""
    parts = [parse_part(p) for p in melody_parts(words)]
    return parts


def parse_part(words):
    notes = []
    for w in words:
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


SPEAK_VOICES = ("slt", "awb", "rms")


def speak_options(args):
    """(voice, pitch or None, stretch, text words) of a speak recipe's arguments."""
    voice, pitch, stretch, words = "slt", None, 1.0, list(args)
    while words and "=" in words[0] and words[0].split("=", 1)[0] in ("voice", "pitch", "stretch"):
        key, value = words.pop(0).split("=", 1)
        if key == "voice":
            if value not in SPEAK_VOICES:
                raise RecipeError(f'speak: voice "{value}" is not one of {", ".join(SPEAK_VOICES)}')
            voice = value
        elif key == "pitch":
            if not value.isdigit() or not 60 <= int(value) <= 400:
                raise RecipeError(f'speak: pitch "{value}" is not a whole number of hertz from 60 to 400')
            pitch = int(value)
        else:
            try:
                stretch = float(value)
            except ValueError:
                raise RecipeError(f'speak: stretch "{value}" is not a number') from None
            if not 0.5 <= stretch <= 2:
                raise RecipeError(f'speak: stretch "{value}" must be from 0.5 to 2')
    if not words:
        raise RecipeError("speak needs some text")
    return voice, pitch, stretch, words


def take_level(words):
    """(level in dBFS or None, the words after it) of a line's optional level=DB word."""
    if not words or not words[0].startswith("level="):
        return None, words
    text = words[0][6:]
    try:
        level = float(text)
    except ValueError:
        raise RecipeError(f'level "{words[0]}": "{text}" is not a number of dB') from None
    if not -40 <= level <= -6:
        raise RecipeError(f'level "{words[0]}" must be from -40 to -6 dB')
    return level, words[1:]


def take_loop(kind, args):
    """(loop, args without it) of a tone or noise line."""
    if kind in ("tone", "noise") and args and args[0] == "loop":
        return True, args[1:]
    return False, args


def parse_line(line):
    """(dest, level, kind, args) of a recipe line, or None for a blank or comment line."""
    text = line.split("#", 1)[0].strip()
    if not text:
        return None
    words = text.split()
    if len(words) < 2:
        raise RecipeError("need <dest> <kind> <args...>")
    dest = words[0]
    check_dest(dest)
    level, words = take_level(words[1:])
    if not words:
        raise RecipeError("need <dest> <kind> <args...>")
    kind, args = words[0], words[1:]
    if kind not in KINDS:
        raise RecipeError(f'kind "{kind}" is not one of {", ".join(KINDS)}')
    if kind in ("tone", "noise") and any(w.lower() == "noiseprof" for w in args):
        raise RecipeError("the noiseprof effect writes a file of its own and is not allowed")
    loop, body = take_loop(kind, args)
    if kind == "tone":
        if not body:
            raise RecipeError("tone needs sox synth arguments")
        if loop:
            loop_length(body)
    if kind == "melody":
        if any(not part for part in melody_parts(args)):
            raise RecipeError("melody needs at least one note in every part")
        parse_melody(args)
    if kind == "speak":
        speak_options(args)
    if kind == "noise":
        if len(body) < 2:
            raise RecipeError("noise needs <seconds> <white|pink|brown>")
        try:
            secs = float(body[0])
        except ValueError:
            raise RecipeError(f'noise: "{body[0]}" is not a number of seconds') from None
        if not 0 < secs <= 60:
            raise RecipeError("noise: seconds must be more than 0 and at most 60")
        if body[1] not in NOISES:
            raise RecipeError(f'noise colour "{body[1]}" is not one of {", ".join(NOISES)}')
        if loop and secs <= 2 * LOOP_OVERLAP:
            raise RecipeError(f"noise: a loop must be longer than {2 * LOOP_OVERLAP:g} s")
    return dest, level, kind, args


def loop_length(body):
    """A loop tone's length: its first synth argument, a number of seconds."""
    try:
        secs = float(body[0])
    except ValueError:
        raise RecipeError(f'tone loop: "{body[0]}" is not a number of seconds') from None
    if not 2 * LOOP_OVERLAP < secs <= 60:
        raise RecipeError(f"tone loop: the length must be more than {2 * LOOP_OVERLAP:g} s and at most 60 s")
    return secs


def logical_lines(f):
    """(first line number, text) of each recipe line, a line ending in \\ joined to the next."""
    pending, start = [], None
    for number, line in enumerate(f, 1):
        text = line.split("#", 1)[0].rstrip()
        if start is None:
            start = number
        if text.endswith("\\"):
            pending.append(text[:-1])
            continue
        pending.append(text)
        yield start, " ".join(w.strip() for w in pending)
        pending, start = [], None
    if pending:
        yield start, " ".join(w.strip() for w in pending)


def split(workdir, recipe_files):
    seen = {}
    for path in recipe_files:
        with open(path, encoding="utf-8") as f:
            for number, line in logical_lines(f):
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


def stats(path):
    """(RMS dB, peak dB) of a sound file, from sox's stats."""
    res = subprocess.run(sox() + [path, "-n", "stats"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if res.returncode != 0:
        raise RecipeError(f"sox stats failed: {res.stderr.decode(errors='replace').strip()}")
    values = {}
    for row in res.stderr.decode(errors="replace").splitlines():
        for key in ("RMS lev dB", "Pk lev dB"):
            if row.startswith(key):
                word = row[len(key):].split()[0]
                values[key] = float(word) if word not in ("-inf", "inf") else -200.0
    if len(values) != 2:
        raise RecipeError("sox stats gave no level")
    return values["RMS lev dB"], values["Pk lev dB"]


def read_samples(path, tmp):
    raw = os.path.join(tmp, "samples.raw")
    run(sox() + [path, "-b", "16", "-e", "signed-integer", "-c", "1", "-t", "raw", raw])
    data = array.array("h")
    with open(raw, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def write_samples(path, data, tmp):
    raw = os.path.join(tmp, "samples.raw")
    if sys.byteorder != "little":
        data = array.array("h", data)
        data.byteswap()
    with open(raw, "wb") as f:
        f.write(data.tobytes())
    run(sox() + ["-t", "raw", "-r", RATE, "-b", "16", "-e", "signed-integer", "-c", "1", "-L", raw, path])


def cross_fade_loop(path, seconds, noisy, tmp):
    """Folds the sound's last `seconds` (made beyond its loop length) over its start: a sound of
    the loop length whose end runs into its start. Noise is faded at equal power (its two ends
    are unrelated), tones linearly (their two ends are in phase)."""
    data = read_samples(path, tmp)
    m = int(round(seconds * int(RATE)))
    n = len(data) - m
    if n <= m:
        raise RecipeError("the loop is too short to cross-fade")
    out = data[:n]
    for i in range(m):
        t = (i + 0.5) / m
        if noisy:
            a, b = math.sin(t * math.pi / 2), math.cos(t * math.pi / 2)
        else:
            a, b = t, 1 - t
        out[i] = max(-32768, min(32767, int(round(data[i] * a + data[n + i] * b))))
    write_samples(path, out, tmp)


def longer_tone(body, extra):
    """A loop tone's synth arguments with each of its lengths grown by `extra` seconds."""
    length = loop_length(body)
    grown = f"{length + extra:g}"
    out = list(body)
    for i, w in enumerate(out):
        if (i == 0 or out[i - 1] == "synth") and re.match(r"^[0-9.]+$", w) and float(w) == length:
            out[i] = grown
    return out, length


def make_wav(kind, args, wav, tmp):
    loop, body = take_loop(kind, args)
    if kind == "tone":
        if loop:
            body, _ = longer_tone(body, LOOP_OVERLAP)
        run(sox() + ["-n", "-r", RATE, "-c", "1", wav, "synth"] + body)
        if loop:
            cross_fade_loop(wav, LOOP_OVERLAP, "noise" in " ".join(body), tmp)
    elif kind == "noise":
        seconds, colour, extra = body[0], body[1], body[2:]
        if loop:
            seconds = f"{float(seconds) + LOOP_OVERLAP:g}"
        run(sox() + ["-n", "-r", RATE, "-c", "1", wav, "synth", seconds, colour + "noise"] + extra)
        if loop:
            cross_fade_loop(wav, LOOP_OVERLAP, True, tmp)
    elif kind == "melody":
        lines = []
        for p, notes in enumerate(parse_melody(args)):
            parts = []
            for i, (name, seconds) in enumerate(notes):
                part = os.path.join(tmp, f"note{p:02d}_{i:04d}.wav")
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
            line = os.path.join(tmp, f"part{p:02d}.wav")
            run(sox() + parts + [line])
            lines.append(line)
        volume = f"{melody_volume(args)[0]:g}"
        if len(lines) == 1:
            run(sox() + [lines[0], wav, "vol", volume])
        else:
            # Parts of unequal length are padded with silence by the mix.
            run(sox() + ["-m"] + lines + [wav, "vol", volume])
    elif kind == "speak":
        voice, pitch, stretch, words = speak_options(args)
        text_file = os.path.join(tmp, "text.txt")
        with open(text_file, "w", encoding="utf-8") as f:
            f.write(" ".join(words) + "\n")
        raw = os.path.join(tmp, "voice.wav")
        # The text goes through a file so that no word of it can be read as an option.
        argv = [shutil.which("flite") or "flite", "-voice", voice, "--setf", f"duration_stretch={stretch:g}"]
        if pitch is not None:
            # A raised voice keeps the lilt of its own: the spread grows with the pitch.
            argv += ["--setf", f"int_f0_target_mean={pitch}", "--setf", f"int_f0_target_stddev={pitch * 0.16:.0f}"]
        run(argv + ["-f", text_file, "-o", raw])
        # At the game's rate; rumble off; silence at both ends trimmed (a little kept); a gentle
        # compressor so that soft syllables carry.
        run(sox() + [raw, "-r", RATE, wav, "highpass", "70", "silence", "1", "0.02", "0.3%", "reverse",
                     "silence", "1", "0.02", "0.3%", "reverse", "pad", "0.03", "0.05",
                     "compand", "0.005,0.15", "6:-70,-70,-50,-40,-30,-24,-12,-11,0,-6", "-2", "-90", "0.02"])
    else:
        raise RecipeError(f'unknown kind "{kind}"')


def set_level(wav, level, tmp):
    """Gains the sound to `level` dB RMS (None: as made), held below the peak ceiling."""
    rms, peak = stats(wav)
    if peak <= -150:
        return
    gain = 0.0 if level is None else level - rms
    # Room for the encoder, whose peaks come out up to about 1 dB above the source's.
    ceiling = PEAK_CEILING - 1.0
    if level is not None and peak + gain > ceiling:
        # Too peaky to reach its level: the few loudest moments are held down (a fast limiter
        # above -12 dB of the peak), then it is measured again.
        limited = os.path.join(tmp, "limited.wav")
        run(sox() + [wav, limited, "gain", "-n", "-1", "compand", "0.002,0.06", "-14,-14,-6,-9,0,-7", "0", "-90", "0.003"])
        os.replace(limited, wav)
        rms, peak = stats(wav)
        gain = level - rms
    gain = min(gain, ceiling - peak)
    if abs(gain) < 0.01:
        return
    out = os.path.join(tmp, "levelled.wav")
    run(sox() + [wav, out, "gain", f"{gain:.2f}"])
    os.replace(out, wav)


def make(recipe, out):
    with open(recipe, encoding="utf-8") as f:
        lines = f.read().splitlines()
    where = lines[0][2:] if lines and lines[0].startswith("# ") else recipe
    try:
        parsed = parse_line(lines[-1] if lines else "")
        if parsed is None:
            raise RecipeError("empty recipe")
        dest, level, kind, args = parsed
        if level is None and kind == "speak":
            level = SPEECH_LEVEL
        out_dir = os.path.dirname(os.path.abspath(out))
        os.makedirs(out_dir, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="sound-", dir=out_dir) as tmp:
            wav = os.path.join(tmp, "sound.wav")
            make_wav(kind, args, wav, tmp)
            set_level(wav, level, tmp)
            final = os.path.join(tmp, "final" + os.path.splitext(out)[1])
            if out.lower().endswith(".mp3"):
                for _ in range(4):
                    run([shutil.which("lame") or "lame", "--quiet", "-V", "4", wav, final])
                    peak = stats(final)[1]
                    if peak <= PEAK_CEILING:
                        break
                    # The encoder overshot the ceiling: a little softer, and again.
                    softer = os.path.join(tmp, "softer.wav")
                    run(sox() + [wav, softer, "gain", f"{PEAK_CEILING - peak - 0.2:.2f}"])
                    os.replace(softer, wav)
                else:
                    raise RecipeError(f"the encoded sound still peaks at {peak:.2f} dBFS")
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
