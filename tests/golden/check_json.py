#!/usr/bin/env python3
"""Runs one golden case twice, as text and with --format json, and checks that the JSON carries what the
text shows: every message and line, and every table element of every row, so that a program reading the
JSON can rebuild each printed line. A table with a wrapped label (an element with "wrap") is compared as
a whole: the text breaks such a label over its row's lines and the lines after it, so its lines must
hold the table's numbers and the letters of its texts.

The lines are rebuilt from the JSON alone: per table row, the rules that carry a title, then the row's
elements, then the rules without letters. A rebuilt line and the printed line must hold the same words;
a number element matches a printed word that is its value rounded to the word's decimals. Empty lines and
errors (standard error in text) are not compared.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_golden import run_case  # noqa: E402


def run(korva, case, extra):
    return run_case(korva, case, extra).stdout.decode("utf-8", "replace")


def has_letter(text):
    return any(c.isalpha() for c in text)


class Wrapped(list):
    """The words of a table that holds a wrapped label."""


def json_lines(items):
    """Each rebuilt line is a list of words: strings, or ("number", value) / ("missing",)."""
    lines = []
    for item in items:
        kind = item["type"]
        if kind in ("message", "note", "line"):
            lines.extend(line.split() for line in item["text"].split("\n"))
        elif kind == "table":
            rows = {}
            for e in item["elements"]:
                rows.setdefault(e["row"], []).append(e)
            table = []
            for row in sorted(rows):
                titles, words, rules = [], [], []
                for e in rows[row]:
                    if "text" not in e:
                        words.append(("missing",) if e.get("missing") else ("number", e["value"]))
                    elif e["kind"] == 3:
                        (titles if has_letter(e["text"]) else rules).append(e["text"].split())
                    else:
                        words.extend(e["text"].split())
                table.extend(titles)
                table.append(words)
                table.extend(rules)
            if any("wrap" in e for e in item["elements"]):
                lines.append(Wrapped(word for line in table for word in line))
            else:
                lines.extend(table)
    return [line for line in lines if line]


def matches(word, printed):
    if isinstance(word, str):
        return word == printed
    if word[0] == "missing":
        return printed == "."
    try:
        shown = float(printed)
    except ValueError:
        return False
    decimals = len(printed) - printed.index(".") - 1 if "." in printed else 0
    return abs(shown - word[1]) <= 0.5 * 10.0 ** -decimals * (1 + 1e-9)


def same_letters(rebuilt, printed):
    """A table with a wrapped label: its numbers are printed words, and its texts hold the letters of
    the other printed words (a label is broken where the width ends, not at blanks only)."""
    left = list(printed)
    for word in rebuilt:
        if isinstance(word, str):
            continue
        at = next((i for i, p in enumerate(left) if matches(word, p)), None)
        if at is None:
            return False
        del left[at]
    # The separators are repeated on a wrapped label's further lines.
    texts = "".join(w for w in rebuilt if isinstance(w, str) and w != "|")
    return sorted(texts) == sorted("".join(w for w in left if w != "|"))


def same_words(rebuilt, printed):
    left = list(printed)
    for word in rebuilt:
        at = next((i for i, p in enumerate(left) if matches(word, p)), None)
        if at is None:
            return False
        del left[at]
    return not left


def main() -> int:
    korva, case = sys.argv[1], sys.argv[2]
    text = [line.split() for line in run(korva, case, []).splitlines()]
    text = [line for line in text if line]
    rebuilt = json_lines(json.loads(run(korva, case, ["--format", "json"])))
    i = 0
    n = 0
    while i < len(text) or n < len(rebuilt):
        printed = text[i] if i < len(text) else None
        line = rebuilt[n] if n < len(rebuilt) else None
        i += 1
        n += 1
        if isinstance(line, Wrapped) and printed is not None:
            # The table's further lines, up to the one that completes it.
            while not same_letters(line, printed) and i < len(text):
                printed = printed + text[i]
                i += 1
        same = same_letters if isinstance(line, Wrapped) else same_words
        if printed is None or line is None or not same(line, printed):
            print(f"line {i} differs:\n  text: {printed}\n  json: {line}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
