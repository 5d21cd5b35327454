#!/usr/bin/env python3
"""Checks the HTML report in headless Chromium.

Usage: check_report.py KORVA [CHROMIUM]

Runs korva on tests/html/report.kor (in tests/data) with an OUTPUT line that writes report.html into a
new temporary folder, and again with --format json. Then loads the page in headless Chromium with
--dump-dom and checks, on the DOM that Chromium built:
  - no console message was logged (Chromium logs each one as a CONSOLE line on standard error; a first
    run on a page that logs on purpose shows that the check sees them), and the page has no script;
  - one HTML table per host table of the JSON output, each with as many rows and columns as its host
    table has distinct row and column indices (rules, separators and the caption aside);
  - one mosaic per two-way frequency table (one per layer) and one bar chart per one-way one;
  - the labels that look like markup are shown as text, and the JSON output holds them unchanged.
Exits 77 (skipped) when Chromium is not installed.
"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data")
SESSION = os.path.join(HERE, "report.kor")

# What report.kor prints: grp * city (FREQ, ROWP in two column blocks each, statistics), grp (FREQ,
# statistics, intervals), wave * grp * city (two layers of two blocks), the listing, and g * c of 3 x 24.
EXPECTED_MOSAICS = 4
EXPECTED_BARS = 1
# The labels in full, as the tables carry them.
HOSTILE_TEXTS = ["<script>alert(1)</script>", 'A&B "q" <i>', "<img src=x onerror=alert(1)>", "Quote \"q\" 'q'",
                 "Tom & Jerry"]
HOSTILE_JSON = ["<script>alert(1)</script>", 'A&B "q" <i>', "<img src=x onerror=alert(1)>", "Quote \"q\" 'q'"]


class Dom(html.parser.HTMLParser):
    """Tables (rows of cell texts), SVG classes, script elements and all texts of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.svgs, self.scripts, self.texts = [], [], 0, []
        self._table = None
        self._cell = None
        self._in_caption = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.scripts += 1
        elif tag == "svg":
            self.svgs.append(a.get("class", ""))
        elif tag == "table":
            self._table = []
        elif tag == "caption":
            self._in_caption = True
        elif tag == "tr" and self._table is not None:
            self._table.append([])
        elif tag in ("td", "th") and self._table is not None:
            self._cell = []

    def handle_endtag(self, tag):
        if tag == "table" and self._table is not None:
            self.tables.append(self._table)
            self._table = None
        elif tag == "caption":
            self._in_caption = False
        elif tag in ("td", "th") and self._cell is not None:
            self._table[-1].append("".join(self._cell))
            self._cell = None

    def handle_data(self, data):
        self.texts.append(data)
        if self._cell is not None:
            self._cell.append(data)


def chromium_args(chromium, profile):
    args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    return args


def dump_dom(chromium, page, work):
    profile = tempfile.mkdtemp(dir=work)
    proc = subprocess.run(chromium_args(chromium, profile) + ["--dump-dom", "file://" + page],
                          capture_output=True, timeout=60)
    console = [line for line in proc.stderr.decode("utf-8", "replace").splitlines() if ":CONSOLE" in line]
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), console


def block_columns(table):
    """The first and last column of a column block's cells (between the separators of its body rows);
    None when the table has no body rows."""
    rows = {}
    for e in table["elements"]:
        rows.setdefault(e["row"], []).append(e)
    columns = []
    for row, elements in rows.items():
        separators = sorted(e["position"] for e in elements if e["kind"] == 4)
        if row == 0 or len(separators) != 2:
            continue
        columns += [e["column"] for e in elements
                    if e["kind"] != 4 and separators[0] < e["position"] < separators[1]]
    return (min(columns), max(columns)) if columns else None


def host_table_shapes(items):
    """Rows and columns of each table of the page: a table's column blocks (host tables one after the
    other, with only blank lines between them) are one table there, its label columns, every block's cells
    and the last block's margins."""
    groups = []
    previous_block = False
    for item in items:
        if item["type"] == "line" and not item["text"].strip():
            continue
        block = item["type"] == "table" and block_columns(item) is not None
        if item["type"] == "table":
            if block and previous_block:
                groups[-1].append(item)
            else:
                groups.append([item])
        previous_block = block
    shapes = []
    for group in groups:
        rows, columns = set(), 0
        for n, table in enumerate(group):
            cells = [e for e in table["elements"] if e["kind"] not in (3, 4)]
            rows |= {e["row"] for e in cells}
            if len(group) == 1:
                columns = len({e["column"] for e in cells})
                continue
            low, high = block_columns(table)
            if n == 0:
                columns += len({e["column"] for e in cells if e["column"] < low})
            columns += high - low + 1
            if n == len(group) - 1:
                columns += len({e["column"] for e in cells if e["column"] > high})
        shapes.append((len(rows), columns))
    return shapes


def pdf_pages(chromium, page, work):
    """The pages of the page printed to PDF (print media, its print style sheet)."""
    profile = tempfile.mkdtemp(dir=work)
    pdf = os.path.join(work, "printed.pdf")
    subprocess.run(chromium_args(chromium, profile) + ["--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                                                       "file://" + page], capture_output=True, timeout=60)
    with open(pdf, "rb") as f:
        data = f.read()
    return len(re.findall(rb"/Type\s*/Page\b(?!s)", data))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    korva = os.path.abspath(sys.argv[1])
    chromium = sys.argv[2] if len(sys.argv) > 2 else (shutil.which("chromium") or shutil.which("chromium-browser"))
    if not chromium:
        print("check_report: chromium is not installed; skipped")
        return 77
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    env = dict(os.environ, KORVA_NO_PROGRESS="1")
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "report.html")
        session = os.path.join(work, "session.kor")
        with open(SESSION, encoding="utf-8") as f, open(session, "w", encoding="utf-8") as g:
            g.write(f'OUTPUT "{report}"\n' + f.read())
        run = subprocess.run([korva, session], cwd=DATA, env=env, capture_output=True, timeout=60)
        check(run.returncode == 0, f"korva ended with {run.returncode}: {run.stderr.decode()}")
        as_json = subprocess.run([korva, "--format", "json", SESSION], cwd=DATA, env=env, capture_output=True,
                                 timeout=60)
        try:
            items = json.loads(as_json.stdout.decode("utf-8"))
        except ValueError as e:
            print(f"check_report: the JSON output is not valid JSON: {e}")
            return 1
        json_texts = {e.get("text", "").strip() for i in items for e in i.get("elements", [])}
        for text in HOSTILE_JSON:
            check(text in json_texts, f"JSON: the label {text!r} is not kept as it is")

        # The console check must see a console message when there is one.
        probe = os.path.join(work, "probe.html")
        with open(probe, "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><p>probe</p><script>console.error("probe-message")</script>\n')
        _, _, console = dump_dom(chromium, probe, work)
        check(any("probe-message" in line for line in console), "the console check does not see messages")

        # Printed, each command starts a page: three small commands that fit on one screen page are three pages.
        small = os.path.join(work, "small.html")
        subprocess.run([korva, "--output", small, "-c", "USE hostile_labels.csv; TABULATE grp; TABULATE grp; TABULATE grp"],
                       cwd=DATA, env=env, capture_output=True, timeout=60)
        pages = pdf_pages(chromium, small, work)
        check(pages == 3, f"the printed page of three commands has {pages} pages, not 3 (print style sheet)")
        rc, dom_text, console = dump_dom(chromium, report, work)
        check(rc == 0, f"chromium ended with {rc}")
        check(not console, "console messages: " + "; ".join(console))
        dom = Dom()
        dom.feed(dom_text)

    check(dom.scripts == 0, f"{dom.scripts} script elements in the page")
    shapes = host_table_shapes(items)
    check(len(dom.tables) == len(shapes), f"{len(dom.tables)} HTML tables for {len(shapes)} host tables")
    for n, (table, (rows, columns)) in enumerate(zip(dom.tables, shapes)):
        widths = {len(r) for r in table}
        check(len(table) == rows and widths == {columns},
              f"table {n + 1}: {len(table)} rows of {sorted(widths)} cells, expected {rows} of {columns}")
    check(dom.svgs.count("mosaic") == EXPECTED_MOSAICS, f"mosaics: {dom.svgs.count('mosaic')}")
    check(dom.svgs.count("bars") == EXPECTED_BARS, f"bar charts: {dom.svgs.count('bars')}")
    # The 3 x 24 table at PAGE 80 (two column blocks on the text page) is one table of 24 columns.
    wide = [t for t in dom.tables if t and [c.strip() for c in t[0]][1:] == [str(k) for k in range(1, 25)] + ["Total"]]
    check(len(wide) == 1, f"{len(wide)} tables hold the 24 columns of the wide table")
    cells = {c.strip() for t in dom.tables for r in t for c in r}
    for text in HOSTILE_TEXTS:
        check(text in cells, f"HTML: the label {text!r} is not shown as text in a table cell")

    for f in failures:
        print("check_report: " + f)
    if not failures:
        print(f"check_report: {len(dom.tables)} tables, {len(dom.svgs)} charts, no console messages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
