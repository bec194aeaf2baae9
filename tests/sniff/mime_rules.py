"""The shared-mime-info rules that GLib tries before PNG's and that could
match a PNG that velmora writes, as they reach into its zlib stream: every magic
match of a type ranked above image/png (a higher priority, or PNG's priority
and a name sorted before it, as update-mime-database orders them), reduced
to byte strings and the file offsets they may start at.

A PNG's first 41 bytes are the signature, the header chunk and the first
IDAT chunk's length and type: they vary only with the width (the height is
the same) and the chunk's length. A match that cannot fit those bytes is dropped;
one that always could (none today) makes this script fail, as the writer
could not avoid it; a nested match counts when its parent does (the child
is left out, which can only make the writer more careful).
"""

import re
import sys
import zlib
import xml.etree.ElementTree as ET

NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
PNG = "image/png"
PNG_PRIORITY = 50
STREAM_START = 41  # the file offset of the first IDAT chunk's data


def heads():
    """What each of a PNG's first 41 bytes may be, a set of values each, for
    every width velmora takes."""
    for width in range(100, 1001):
        size = width.to_bytes(4, "big")
        header = b"IHDR" + size + size + b"\x08\x02\0\0\0"
        fixed = b"\x89PNG\r\n\x1a\n\0\0\0\x0d" + header + zlib.crc32(header).to_bytes(4, "big")
        head = [{b} for b in fixed]
        head += [{0}, {0}, set(range(0x21)), set(range(256))]  # the IDAT chunk's length, at most 8192
        head += [{b} for b in b"IDAT"]
        assert len(head) == STREAM_START
        yield head


def unescape(value):
    """shared-mime-info's string escapes to bytes."""
    out = bytearray()
    i = 0
    while i < len(value):
        c = value[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        nxt = value[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", value[i + 2 :])
            out.append(int(m.group(), 16))
            i += 2 + len(m.group())
        elif nxt in "01234567":
            m = re.match(r"[0-7]{1,3}", value[i + 1 :])
            out.append(int(m.group(), 8))
            i += 1 + len(m.group())
        else:
            out += {"n": b"\n", "r": b"\r", "t": b"\t"}.get(nxt, nxt.encode())
            i += 2
    return bytes(out)


def match_bytes(match):
    kind, value = match.get("type"), match.get("value")
    if kind == "string":
        return unescape(value)
    # C's strtol with base 0: 0x for hexadecimal, a leading 0 for octal.
    number = int(value, 16 if value.lower().startswith("0x") else 8 if value.startswith("0") else 10)
    size = {"byte": 1, "big16": 2, "little16": 2, "host16": 2, "big32": 4, "little32": 4, "host32": 4}[kind]
    order = "little" if kind.startswith(("little", "host")) else "big"
    return number.to_bytes(size, order)


def ranked_before_png(root):
    for mime in root:
        for magic in mime.findall(NS + "magic"):
            priority = int(magic.get("priority", "50"))
            if priority > PNG_PRIORITY or (priority == PNG_PRIORITY and mime.get("type") < PNG):
                yield mime.get("type"), priority, magic


def stream_rules(match, head, mime, rules):
    """Adds (mime, bytes, first, last) for the match where it reaches into the
    stream, from the first to the last offset where it fits the head."""
    pattern = match_bytes(match)
    mask = bytes.fromhex(match.get("mask")[2:]) if match.get("mask") else b"\xff" * len(pattern)
    first, _, last = match.get("offset").partition(":")
    first = int(first)
    last = int(last) if last else first
    fits_head = False
    starts = []
    for start in range(first, last + 1):
        if any(all(start + i >= STREAM_START or any(byte & m == h & m for h in one[start + i])
                   for i, (byte, m) in enumerate(zip(pattern, mask))) for one in head):
            if start + len(pattern) <= STREAM_START:
                fits_head = True
            else:
                starts.append(start)
    if starts and mask != b"\xff" * len(pattern):
        raise SystemExit(f"{mime}: a masked match, {match.get('value')!r}, which the table cannot hold")
    if starts:
        rules.append((mime, pattern, starts[0], starts[-1]))
    if fits_head:
        children = match.findall(NS + "match")
        if not children:
            raise SystemExit(f"{mime}: {pattern!r} at {first}:{last} can match a PNG's fixed bytes")
        for child in children:
            stream_rules(child, head, mime, rules)


def rules(path="/usr/share/mime/packages/freedesktop.org.xml"):
    """Every (mime type, bytes, first offset, last offset) velmora's writer must avoid."""
    head = list(heads())
    found = []
    for mime, _, magic in ranked_before_png(ET.parse(path).getroot()):
        for match in magic.findall(NS + "match"):
            stream_rules(match, head, mime, found)
    return found


# The writer's last way: the zlib stream starts with its header, then a
# stored block's header byte, its length and the length's complement (little
# endian), then the rows' bytes as they are (filter bytes 0 and 2, samples 0
# and 255). The block holds whole tokens, the stream's bytes up to the last
# one looked at and at most a longest copy (258 bytes) less one more. (Rows
# shorter than that, of pictures narrower than velmora's narrowest, are
# followed by empty stored blocks, bytes 0 and 255; the writer holds that
# file to the table by an assert.)
ROW_BYTES = {0, 2, 255}


def stored_head(found):
    least = max(last + len(pattern) for _, pattern, _, last in found) - STREAM_START
    lengths = range(least, least + 258)
    return [{0x78}, {0x01}, {0}, {n & 0xFF for n in lengths}, {n >> 8 for n in lengths},
            {~n & 0xFF for n in lengths}, {(~n & 0xFFFF) >> 8 for n in lengths}]


def matches_stored(pattern, start, head, stored):
    def possible(offset):
        if offset < STREAM_START:
            return head[offset]
        return stored[offset - STREAM_START] if offset - STREAM_START < len(stored) else ROW_BYTES

    return all(byte in possible(start + i) for i, byte in enumerate(pattern))


def stored_start_matches(found):
    """The rules that a PNG whose stream starts with stored bytes could match."""
    head = list(heads())
    stored = stored_head(found)
    return [(mime, pattern, start) for mime, pattern, first, last in found for start in range(first, last + 1)
            if any(matches_stored(pattern, start, one, stored)
                   for one in (head if start < STREAM_START else head[:1]))]


def cpp_string(pattern):
    """The bytes as a C++ string literal: octal escapes, which end after three digits."""
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else f"\\{b:03o}" for b in pattern) + '"'


def cpp_table(source):
    """The (bytes, first, last) rows of the writer's table."""
    rows = set()
    for literal, first, last in re.findall(r'\{("(?:[^"\\]|\\.)*")sv, (\d+), (\d+)\}', source):
        pattern = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), literal[1:-1].encode())
        rows.add((pattern, int(first), int(last)))
    return rows


def main():
    """Checks that the table in the given source holds every rule (printing
    the rows it lacks), and that none can match a stream that starts with
    stored bytes, the writer's last way."""
    found = rules()
    table = cpp_table(open(sys.argv[1], encoding="utf-8").read())
    missing = [rule for rule in found if rule[1:] not in table]
    for mime, pattern, first, last in missing:
        print(f"    {{{cpp_string(pattern)}sv, {first}, {last}}}, // {mime}")
    if missing:
        print(f"{sys.argv[1]}: the table lacks {len(missing)} rows of {len(found)} (above)")
        sys.exit(1)
    print(f"{sys.argv[1]}: the table holds all {len(found)} rules")
    for mime, pattern, start in stored_start_matches(found):
        print(f"{mime}: {pattern!r} at {start} can match a stream that starts with stored bytes")
        sys.exit(1)
    print("no rule can match a stream that starts with stored bytes")


if __name__ == "__main__":
    main()
