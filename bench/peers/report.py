"""Writes one run of bench/run_peers.sh into the "Side by side" section of bench/results.md.

    report.py RUN_DIR RESULTS_MD

RUN_DIR (bench/out/LABEL) holds meta.txt, JOB.json (hyperfine --export-json) and JOB.TOOL.time
(/usr/bin/time -v). The run becomes the subsection "### LABEL" of "## Side by side"; other
subsections and every other section of the file are kept. Standard library only.
"""
import json
import os
import re
import statistics
import sys

PEERS = ("r", "pandas", "pspp", "datamash")
TOOL_NAMES = {
    "korva": "korva",
    "min_count": "minimal counter",
    "min_count_1t": "minimal counter, 1 thread",
    "r": "R data.table",
    "pandas": "pandas",
    "pspp": "PSPP",
    "datamash": "datamash",
}
JOBS = {
    "J0": "start-up alone",
    "JR": "korva: read the file only",
    "J1": "region x answer, chi-square",
    "J2": "J1 weighted",
    "J3": "four tables x region",
    "J4": "J1 by wave",
    "J5": "sex x age_group x answer",
    "J6": "city x region (300 x 12)",
}
SPEED_TARGET = {"J1": 5, "J2": 5, "J3": 8, "J4": 5, "J5": 5, "J6": 5}
SECTION = "## Side by side"


def load_run(run_dir):
    times = {}  # job -> tool -> list of seconds
    memory = {}  # job -> tool -> (MB, exit status)
    for f in sorted(os.listdir(run_dir)):
        m = re.fullmatch(r"(J\w)\.json", f)
        if m:
            try:
                with open(os.path.join(run_dir, f)) as fh:
                    results = json.load(fh)["results"]
            except (ValueError, KeyError):
                print(f"report.py: {f}: not a finished hyperfine export, left out", file=sys.stderr)
                continue
            for r in results:
                times.setdefault(m.group(1), {})[r["command"]] = r["times"]
        m = re.fullmatch(r"(J\w)\.(\w+)\.time", f)
        if m:
            with open(os.path.join(run_dir, f)) as fh:
                text = fh.read()
            rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
            status = re.search(r"Exit status: (\d+)", text)
            memory.setdefault(m.group(1), {})[m.group(2)] = (
                int(rss.group(1)) / 1024 if rss else None,
                int(status.group(1)) if status else None,
            )
    with open(os.path.join(run_dir, "meta.txt")) as fh:
        meta = dict(line.rstrip("\n").split(": ", 1) for line in fh if ": " in line)
    return times, memory, meta


def fmt_s(x):
    return "-" if x is None else f"{x:.3f}" if x < 10 else f"{x:.1f}"


def fmt_ratio(x):
    return "-" if x is None else f"{x:.2f}"


def section_for(label, times, memory, meta):
    med = {job: {t: statistics.median(v) for t, v in tools.items()} for job, tools in times.items()}
    out = [f"### {label}", ""]
    out.append(
        f"{meta.get('date', '?')}; {meta.get('host', '?')}; cores: {meta.get('cores', '?')}; "
        f"{meta.get('rows', '?')} rows; timed runs {meta.get('runs', '?')}, each after 1 warm-up; load average {meta.get('load before', '?')} "
        f"before, {meta.get('load after', '?')} after; korva at {meta.get('korva', '?')}."
    )
    out.append("")
    out.append("| job | tool | median s | min-max s | time / fastest peer | peak MB | exit |")
    out.append("| --- | --- | ---: | ---: | ---: | ---: | ---: |")
    order = [j for j in JOBS if j in med]
    for job in order:
        tools = med[job]
        peers = [tools[t] for t in PEERS if t in tools]
        fastest = min(peers) if peers else None
        listed = [t for t in TOOL_NAMES if t in tools]
        for t in listed:
            v = times[job][t]
            mb, status = memory.get(job, {}).get(t, (None, None))
            ratio = tools[t] / fastest if fastest else None
            out.append(
                f"| {job} {JOBS[job]} | {TOOL_NAMES[t]} | {fmt_s(tools[t])} | {fmt_s(min(v))}-{fmt_s(max(v))} | "
                f"{fmt_ratio(ratio)} | {'-' if mb is None else f'{mb:.0f}'} | {'-' if status is None else status} |"
            )
    out.append("")
    out.append(targets(med, memory))
    return "\n".join(out).rstrip() + "\n"


def targets(med, memory):
    """The korva targets, as far as this run measured them."""
    lines = ["Targets (korva):", ""]
    if not any("korva" in tools for tools in med.values()):
        return "Targets (korva): not measured, korva did not run.\n"
    lines.append("| job | speed-up vs fastest peer | target | fastest peer MB / korva MB | target |")
    lines.append("| --- | ---: | ---: | ---: | ---: |")
    for job, target in SPEED_TARGET.items():
        tools = med.get(job, {})
        peers = {t: tools[t] for t in PEERS if t in tools}
        if "korva" not in tools or not peers:
            continue
        best = min(peers, key=peers.get)
        mem = memory.get(job, {})
        k_mb = mem.get("korva", (None, None))[0]
        p_mb = mem.get(best, (None, None))[0]
        mem_ratio = p_mb / k_mb if k_mb and p_mb else None
        lines.append(
            f"| {job} | {peers[best] / tools['korva']:.1f}x (vs {TOOL_NAMES[best]}) | >= {target}x | "
            f"{fmt_ratio(mem_ratio)} | >= 3 |"
        )
    lines.append("")
    j1 = med.get("J1", {})
    if "korva" in j1 and "min_count" in j1:
        lines.append(
            f"- J1 / minimal counter (same cores): {j1['korva'] / j1['min_count']:.1f}x (target <= 3x); "
            f"1 thread: {j1['min_count_1t']:.3f} s." if "min_count_1t" in j1 else
            f"- J1 / minimal counter (same cores): {j1['korva'] / j1['min_count']:.1f}x (target <= 3x)."
        )
    j0 = {t: v for t, v in med.get("J0", {}).items() if t in PEERS}
    if "korva" in j1 and j0:
        best = min(j0, key=j0.get)
        lines.append(
            f"- J1 {j1['korva']:.3f} s against the fastest peer's start-up alone ({TOOL_NAMES[best]}, "
            f"{j0[best]:.3f} s): {'faster' if j1['korva'] < j0[best] else 'not faster'} (the target is set at 1e6 rows)."
        )
    jr = med.get("JR", {}).get("korva")
    j6 = med.get("J6", {}).get("korva")
    if jr is not None and j6 is not None and "korva" in j1:
        if j1["korva"] > jr and j6 > jr:
            lines.append(
                f"- J6 beyond reading / J1 beyond reading: ({j6:.3f} - {jr:.3f}) / ({j1['korva']:.3f} - {jr:.3f}) = "
                f"{(j6 - jr) / (j1['korva'] - jr):.2f} (target <= 1.5)."
            )
        else:
            lines.append(
                f"- J6 against J1 beyond reading: not measurable in this run (JR {jr:.3f} s, J1 {j1['korva']:.3f} s, "
                f"J6 {j6:.3f} s: the spread of the runs is larger than the work beyond reading)."
            )
    return "\n".join(lines) + "\n"


def merge(text, label, subsection):
    """Puts subsection into the Side by side section of text, replacing the one of the same label."""
    if SECTION not in text.splitlines():
        intro = (
            f"{SECTION}\n\nMade by bench/run_peers.sh (see bench/README.md): medians of hyperfine runs, each "
            "command a whole process reading the CSV; peak memory is the maximum resident set size from "
            "/usr/bin/time -v in one more run. Peers: R data.table, pandas, PSPP, datamash.\n"
        )
        text = (text.rstrip() + "\n\n" if text.strip() else "# Benchmark results\n\n") + intro
    lines = text.splitlines(keepends=True)
    start = lines.index(SECTION + "\n") if SECTION + "\n" in lines else lines.index(SECTION)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    body = lines[start + 1 : end]
    # split the section body into its preamble and its ### subsections
    pre, subs, cur = [], [], None
    for line in body:
        if line.startswith("### "):
            cur = [line]
            subs.append(cur)
        elif cur is None:
            pre.append(line)
        else:
            cur.append(line)
    subs = [s for s in subs if s[0].strip() != f"### {label}"]
    subs.append([subsection + "\n"])
    subs.sort(key=lambda s: s[0])
    new_body = "".join(pre).rstrip() + "\n\n" + "".join("".join(s).rstrip() + "\n\n" for s in subs)
    return "".join(lines[:start + 1]) + "\n" + new_body.lstrip("\n") + "".join(lines[end:])


def main():
    run_dir, results = sys.argv[1], sys.argv[2]
    label = os.path.basename(os.path.normpath(run_dir))
    times, memory, meta = load_run(run_dir)
    text = open(results).read() if os.path.exists(results) else ""
    new = merge(text, label, section_for(label, times, memory, meta))
    with open(results, "w") as fh:
        fh.write(new.rstrip() + "\n")


if __name__ == "__main__":
    main()
