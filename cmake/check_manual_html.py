"""Checks a manual rendered as HTML: it parses, every element that is opened
is closed in order, and each section of the manual page (.SH) is a heading
of it, as is each in the plain text copy.
Usage: check_manual_html.py PAGE.1 PAGE.html PAGE.txt"""
import html.parser
import re
import sys

page, rendered, text = sys.argv[1:4]
# Elements that HTML closes by itself.
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "wbr"}
OPTIONAL_END = {"p", "li", "dt", "dd", "tr", "td", "th", "option"}


class Checker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.headings = []
        self.heading = None
        self.problems = []

    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            return
        self.open.append((tag, self.getpos()))
        if tag == "h1":
            self.heading = ""

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        while self.open and self.open[-1][0] != tag and self.open[-1][0] in OPTIONAL_END:
            self.open.pop()
        if not self.open or self.open[-1][0] != tag:
            self.problems.append(f"</{tag}> at line {self.getpos()[0]} closes nothing open")
            return
        self.open.pop()
        if tag == "h1" and self.heading is not None:
            self.headings.append(" ".join(self.heading.split()))
            self.heading = None

    def handle_data(self, data):
        if self.heading is not None:
            self.heading += data


with open(rendered, encoding="utf-8") as f:
    document = f.read()
checker = Checker()
checker.feed(document)
checker.close()
problems = checker.problems
left = [tag for tag, _ in checker.open if tag not in OPTIONAL_END]
if left:
    problems.append("never closed: " + ", ".join(left))
if not re.match(r"\s*<!DOCTYPE html>", document, re.I):
    problems.append("no <!DOCTYPE html>")

with open(page, encoding="utf-8") as f:
    sections = [line[4:].strip().strip('"') for line in f if line.startswith(".SH ")]
with open(text, "rb") as f:
    plain = f.read().decode("ascii")
plain_lines = [line.rstrip("\r") for line in plain.split("\n")]
if "\b" in plain:
    problems.append(f"{text} holds the backspaces of overstruck letters")
for section in sections:
    if section not in checker.headings:
        problems.append(f"section {section} is no heading of {rendered}")
    if section not in plain_lines:
        problems.append(f"section {section} is not in {text}")
if not sections:
    problems.append(f"{page} has no sections")
if problems:
    sys.exit("\n".join(problems))
