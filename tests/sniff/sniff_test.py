"""Every PNG velmora writes is taken for a PNG by its content alone, as
GdkPixbuf loads a picture (GLib's g_content_type_guess, from the bytes and no
file name) and as libmagic's `file` reads it: over pictures that the first
way of compressing would have written with bytes another type's rule
matches (a Word document's "bjbj" at offset 546 among them), and a sweep of
texts, levels, widths and borders.

    sniff_test.py VELMORA [SWEEP]      # SWEEP pictures besides, 300 by default
"""

import os
import random
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

# (text, level, width, border) that the first way of compressing wrote as a
# Word document ("bjbj" at offset 546, in the rows of the top border), found
# among 22,876 pictures of "a" and "HELLO" at levels l and m, widths 100 to
# 400 and every border.
KNOWN = [
    ("a", "l", 100, 10),
    ("a", "m", 100, 6),
    ("HELLO", "m", 108, 12),
]


def sweep(count):
    rng = random.Random(22)
    texts = ["a", "HELLO", "https://example.com/tickets/1001", "0123456789" * 5, "Café crème, 東京",
             "The quick brown fox jumps over the lazy dog. " * 6]
    for _ in range(count):
        yield rng.choice(texts), rng.choice("lmqh"), rng.randrange(100, 1001), rng.randrange(2, 21)


def main():
    velmora = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    env = dict(os.environ, LC_ALL="C.UTF-8")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i, (text, level, width, border) in enumerate(KNOWN + list(sweep(count))):
            name = os.path.join(folder, f"{i}.png")
            what = f"-d {text!r} -l {level} -w {width} -b {border}"
            made = subprocess.run([velmora, "-d", text, "-l", level, "-w", str(width), "-b", str(border), "-f", name],
                                  env=env, capture_output=True, text=True)
            if made.returncode != 0:
                failures.append(f"{what}: no picture ({made.stdout.strip()})")
                continue
            with open(name, "rb") as file:
                guess, uncertain = Gio.content_type_guess(None, file.read())
            if guess != "image/png" or uncertain:
                failures.append(f"{what}: GLib says {guess}{' (uncertain)' if uncertain else ''}")
            names.append((what, name))
        kinds = subprocess.run(["file", "-b", "--mime-type", *(name for _, name in names)],
                               capture_output=True, text=True, check=True).stdout.splitlines()
        failures += [f"{what}: file says {kind}" for (what, _), kind in zip(names, kinds) if kind != "image/png"]
        print(f"{len(names)} pictures, {len(failures)} not taken for PNG")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
