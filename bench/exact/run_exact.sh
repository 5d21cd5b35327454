#!/bin/sh
# The exact tests against R's fisher.test on tables of growing size, side by side in one run.
#
#   bench/exact/run_exact.sh [--limit SECONDS]     (R's limit per table, default 600)
#   bench/exact/run_exact.sh --korva-only          (korva again, R's times of the last run kept)
#
# Builds korva (default preset) when bench/exact's timer is missing, writes the seeded tables
# (make_tables.py), times korva's exact test (exact_time: the Fisher-Freeman-Halton p alone, and the
# three p-values of the print item EXAC) and R's fisher.test (time_fisher.R, in a fresh R per table,
# stopped after the limit), and writes bench/exact/results.md (the raw times in bench/exact/out/,
# git-ignored). Needs r-base-core.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
limit=600
korva_only=no
if [ "${1:-}" = "--limit" ]; then limit=$2; fi
if [ "${1:-}" = "--korva-only" ]; then korva_only=yes; fi
timer="$root/build/bin/exact_time"
if [ ! -x "$timer" ]; then
    (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j 8 --target exact_time >/dev/null)
fi
work="$here/out"
mkdir -p "$work"
python3 "$here/make_tables.py" > "$work/tables.txt"
"$timer" "$work/tables.txt" --runs 5 > "$work/korva.txt"
if [ "$korva_only" = yes ] && [ ! -f "$work/r.txt" ]; then
    # R's times of the committed run: default workspace, seconds, p (or "- - -" past the limit).
    python3 - "$here/results.md" "$work/r.txt" "$work/limit.txt" <<'PY'
import sys, re
rows = [l for l in open(sys.argv[1]) if l.startswith("| ") and " x " in l]
out, limit = [], "600"
for l in rows:
    c = [x.strip() for x in l.strip().strip("|").split("|")]
    if c[2] == "-":
        out.append("- - -")
        limit = re.sub(r"[^0-9.]", "", c[3]) or limit
    else:
        out.append(f"{c[2]} {float(c[3]) / 1000.0:.6f} {c[9]}")
open(sys.argv[2], "w").write("\n".join(out) + "\n")
open(sys.argv[3], "w").write(limit + "\n")
PY
fi
if [ "$korva_only" = no ]; then
echo "$limit" > "$work/limit.txt"
: > "$work/r.txt"
while read -r line; do
    # shellcheck disable=SC2086
    if ! timeout "$limit" Rscript "$here/time_fisher.R" $line >> "$work/r.txt" 2>/dev/null; then
        echo "- - -" >> "$work/r.txt"
    fi
done < "$work/tables.txt"
fi
limit=$(cat "$work/limit.txt")
python3 - "$work/tables.txt" "$work/korva.txt" "$work/r.txt" "$limit" "$korva_only" > "$here/results.md" <<'PY'
import sys, platform, os, subprocess
tables = [l.split() for l in open(sys.argv[1])]
korva = [l.split() for l in open(sys.argv[2])]
r = [l.split() for l in open(sys.argv[3])]
limit = sys.argv[4]
v = subprocess.run(['Rscript', '--version'], capture_output=True, text=True)
words = (v.stdout + v.stderr).split()
rversion = "R " + (words[words.index("version") + 1] if "version" in words else "?")
print("# Exact tests: korva against R's fisher.test\n")
print(f"Written by bench/exact/run_exact.sh on {os.cpu_count()} CPUs (load average "
      f"{os.getloadavg()[0]:.1f} at the end); {rversion}.")
print("korva: the least of 5 runs of the kernel's exact test (FFH: the Fisher-Freeman-Halton p alone, as")
print("fisher.test; EXAC: the three p-values of the print item, on threads of their own). R: fisher.test with")
print(f"workspace = 2e8, the mean of calls lasting about 0.2 s, stopped after {limit} s; \"default\" says whether")
print("its default workspace takes the table. EXAC: E for an exact p, M for a Monte Carlo estimate past korva's")
print("budget of 5 s (Fisher-Freeman-Halton, Pearson, likelihood ratio); the FFH time is of the exact p alone,")
print("also when it passes the budget.\n")
if sys.argv[5] == "yes":
    print("korva was timed again (--korva-only) after the R times of an earlier run of the script.\n")
print("| table | N | R default | R ms | korva FFH ms | korva EXAC ms | R / FFH | R / EXAC | EXAC | p (R) | p (korva EXAC) |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for t, k, q in zip(tables, korva, r):
    R, C = t[0], t[1]
    N = sum(int(x) for x in t[2:])
    ffh, allms, name, pk = float(k[0]), float(k[1]), k[2], k[3]
    if q[0] == "-":
        print(f"| {R} x {C} | {N} | - | over {limit} s | {ffh:.2f} | {allms:.2f} | - | - | {name} | - | {pk} |")
        continue
    rms = float(q[1]) * 1000.0
    print(f"| {R} x {C} | {N} | {q[0]} | {rms:.2f} | {ffh:.2f} | {allms:.2f} | {rms / ffh:.1f} | {rms / allms:.1f} | "
          f"{name} | {q[2]} | {pk} |")
PY
cat "$here/results.md"
