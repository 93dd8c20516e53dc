#!/usr/bin/env python3
"""Loads a page in headless Chromium and checks what it shows.

browser_check.py WORK PAGE EXPECTED_TEXT [CELL...]

WORK is an empty directory of the test's own: Chromium's profile, its home
and the screenshots go there and nowhere else. The text inside the page's
<pre>, as Chromium's DOM holds it, must equal the file EXPECTED_TEXT (UTF-8),
or, given as plain:FILE, the text of that plain report: without the BBS's
control bytes at its ends, converted from code page 437, with LF line ends.
Each CELL is ROW,FIRST,LAST,FOREGROUND,BACKGROUND (colours as #rrggbb, or -
for a foreground not looked at): in the screenshot, every character cell of
row ROW from column FIRST to LAST (from 0) shows the background and, unless
-, ink of the foreground. The cells' size is measured on a page of 80 full
blocks in the page's own font. Exit 0 when all holds; the problems on
standard output otherwise.
"""
import html
import html.parser
import os
import struct
import subprocess
import sys
import zlib

CHROMIUM = "/usr/bin/chromium"
PADDING = 8       # the page's padding around its <pre>, in pixels
LINE_HEIGHT = 20  # its line height
FONT_CSS = "font-family:monospace;font-size:16px;line-height:20px"


def chromium(work, name, args):
    profile = os.path.join(work, "profile-" + name)
    os.mkdir(profile)
    command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    env = dict(os.environ, HOME=work, TMPDIR=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    with open(os.path.join(work, name + ".out"), "wb") as out, \
            open(os.path.join(work, name + ".err"), "wb") as err:
        subprocess.run(command + args, stdout=out, stderr=err, env=env, timeout=240,
                       check=True, cwd=work)
    with open(os.path.join(work, name + ".out"), "rb") as out:
        return out.read()


def screenshot(work, name, page):
    png = os.path.join(work, name + ".png")
    chromium(work, name, ["--hide-scrollbars", "--force-device-scale-factor=1",
                          "--window-size=1000,700", "--screenshot=" + png,
                          "file://" + os.path.abspath(page)])
    return read_png(png)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG, as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "an 8-bit RGB(A) PNG"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return rows


class PreText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth, self.text = 0, []

    def handle_starttag(self, tag, attrs):
        if tag == "pre":
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == "pre":
            self.depth -= 1

    def handle_data(self, data):
        if self.depth > 0:
            self.text.append(data)


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def main():
    work, page, expected_file = sys.argv[1:4]
    cells = sys.argv[4:]
    problems = []

    dom = chromium(work, "dom", ["--dump-dom", "file://" + os.path.abspath(page)])
    parser = PreText()
    parser.feed(dom.decode("utf-8"))
    shown = "".join(parser.text)
    if expected_file.startswith("plain:"):
        with open(expected_file[len("plain:"):], "rb") as f:
            report = f.read()
        if report[:1] != b"\x05" or report[-4:] != b"\x05\x10\r\n":
            problems.append("the plain report lacks its marks for the BBS")
        expected = (report[1:-4] + b"\r\n").decode("cp437").replace("\r\n", "\n")
    else:
        with open(expected_file, encoding="utf-8", newline="") as f:
            expected = f.read()
    if shown != expected:
        for n, (a, b) in enumerate(zip(shown.split("\n"), expected.split("\n"))):
            if a != b:
                problems.append("line %d shows %r, not %r" % (n, a, b))
                break
        else:
            problems.append("the page shows %d lines, not %d" %
                            (shown.count("\n"), expected.count("\n")))

    if cells:
        calibration = os.path.join(work, "calibration.html")
        with open(calibration, "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><meta charset=utf-8><style>html,body{margin:0;padding:0;"
                    "background:#000}pre{margin:0;padding:%dpx;%s;color:#fff}</style><pre>%s"
                    "</pre>" % (PADDING, FONT_CSS, "\u2588" * 80))
        blocks = screenshot(work, "calibration", calibration)
        row = blocks[PADDING + LINE_HEIGHT // 2]
        lit = [x for x, p in enumerate(row) if distance(p, (255, 255, 255)) < 64]
        if not lit:
            problems.append("the calibration page shows no blocks")
            cells = []
        else:
            width = (lit[-1] + 1 - lit[0]) / 80.0
        pixels = screenshot(work, "page", page) if cells else None
    for cell in cells:
        row, first, last, fg, bg = cell.split(",")
        row, first, last = int(row), int(first), int(last)
        top = PADDING + row * LINE_HEIGHT
        for column in range(first, last + 1):
            left = PADDING + column * width
            inner = [pixels[y][x]
                     for y in range(top + 1, top + LINE_HEIGHT - 1)
                     for x in range(int(left + 1), int(left + width - 1))]
            if not any(distance(p, colour(bg)) < 24 for p in inner):
                problems.append("row %d column %d: no background %s" % (row, column, bg))
            if fg != "-" and not any(distance(p, colour(fg)) < 40 for p in inner):
                near = min(inner, key=lambda p: distance(p, colour(fg)))
                problems.append("row %d column %d: no ink of %s (nearest #%02x%02x%02x)" %
                                ((row, column, fg) + near))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
