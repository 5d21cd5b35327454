#!/usr/bin/env bash
# Side-by-side benchmark: korva against R data.table, pandas, GNU PSPP and GNU datamash, and the
# minimal hand-written counter, on the survey CSV of bench/gen_data.py. See bench/README.md.
#
#   bench/run_peers.sh [--rows N] [--runs K] [--quick-runs Q] [--cores LIST] [--jobs J1,J2,..] [--tools t1,t2,..]
#                      [--check] [--no-install] [--no-report]
#
# --rows N      rows of the data file (default 10000000; the file is made once in bench/data/)
# --runs K      timed runs per command after one warm-up (default 3)
# --quick-runs Q  timed runs of korva and the minimal counter (default 11), half before the peers and half
#               after them: their commands take well under a second, so more runs cost little and steady
#               their medians on a noisy machine
# --cores LIST  run every command under `taskset -c LIST` (e.g. 0,1)
# --jobs        jobs to run (default J0,JR,J1..J6; J0: each tool's start-up alone, JR: korva reads the file)
# --tools       tools to run (default korva,min_count,r,pandas,pspp,datamash, as installed)
# --check       run every job once on a 10,000-row file and check that all tools agree
# --no-install  do not apt-get the peers
# --no-report   do not write bench/results.md
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rows=10000000
runs=3
quick_runs=11
cores=""
jobs="J0,JR,J1,J2,J3,J4,J5,J6"
tools="korva,min_count,r,pandas,pspp,datamash"
check=0
install=1
report=1
while [ $# -gt 0 ]; do
    case $1 in
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quick-runs) quick_runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --check) check=1; shift ;;
    --no-install) install=0; shift ;;
    --no-report) report=0; shift ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_peers.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ "$check" = 1 ] && rows=10000
py=/usr/bin/python3 # Debian's python3, where python3-pandas and python3-scipy live

say() { printf '== %s\n' "$*" >&2; }

# --- peers, from Debian (only here, never in CI or the setup script) -------------------------------
if [ "$install" = 1 ]; then
    need=""
    command -v Rscript >/dev/null && Rscript -e 'library(data.table)' >/dev/null 2>&1 || need="$need r-base-core r-cran-data.table"
    $py -c 'import pandas, scipy.stats' >/dev/null 2>&1 || need="$need python3-pandas python3-scipy"
    command -v pspp >/dev/null || need="$need pspp"
    command -v datamash >/dev/null || need="$need datamash"
    command -v hyperfine >/dev/null || need="$need hyperfine"
    [ -x /usr/bin/time ] || need="$need time"
    if [ -n "$need" ]; then
        say "installing:$need"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
    fi
fi
command -v hyperfine >/dev/null || { echo "run_peers.sh: hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_peers.sh: /usr/bin/time is needed (apt-get install time)" >&2; exit 1; }

# --- the minimal counter ----------------------------------------------------------------------------
mkdir -p "$here/out"
min_count="$here/out/min_count"
if [ ! -x "$min_count" ] || [ "$here/min_count.cpp" -nt "$min_count" ]; then
    say "building min_count"
    g++ -std=c++20 -O2 -pthread -o "$min_count" "$here/min_count.cpp"
fi

# --- data ---------------------------------------------------------------------------------------------
data_dir="$here/data/rows_$rows"
mkdir -p "$data_dir"
if [ ! -s "$data_dir/data.csv" ]; then
    say "generating $rows rows into $data_dir/data.csv"
    $py "$here/gen_data.py" "$rows" "$data_dir/data.csv"
fi
cp "$here"/jobs/*.kor "$data_dir/" # the job scripts say USE data.csv; they run in the data folder

# --- which tools run ----------------------------------------------------------------------------------
korva="$root/build/bin/korva"
have() {
    case $1 in
    korva)
        [ -x "$korva" ] && (cd "$data_dir" && timeout 600 "$korva" J0.kor >/dev/null 2>&1) ;;
    min_count) [ -x "$min_count" ] ;;
    r) command -v Rscript >/dev/null && Rscript -e 'library(data.table)' >/dev/null 2>&1 ;;
    pandas) $py -c 'import pandas, scipy.stats' >/dev/null 2>&1 ;;
    pspp) command -v pspp >/dev/null ;;
    datamash) command -v datamash >/dev/null ;;
    *) return 1 ;;
    esac
}
active=""
for t in ${tools//,/ }; do
    if have "$t"; then active="$active $t"; else say "skipping $t: not installed or does not run"; fi
done

# The command of a tool for a job, or nothing when the tool does not do that job.
command_for() { # tool job
    local tool=$1 job=$2
    case $tool in
    korva) echo "$korva $job.kor" ;;
    min_count) [ "$job" = J1 ] && echo "$min_count data.csv" ;;
    min_count_1t) [ "$job" = J1 ] && echo "$min_count data.csv 1" ;;
    r) [ "$job" != JR ] && echo "Rscript $here/peers/jobs.R $job data.csv" ;;
    pandas) [ "$job" != JR ] && echo "$py $here/peers/jobs.py $job data.csv" ;;
    pspp)
        if [ "$job" = J1 ]; then
            if [ "$check" = 1 ]; then echo "pspp -o pspp_check.csv $here/peers/j1.sps"; else echo "pspp $here/peers/j1.sps"; fi
        fi ;;
    datamash) case $job in J1 | J3) echo "sh $here/peers/datamash.sh $job data.csv" ;; esac ;;
    esac
    return 0
}
prefix=""
[ -n "$cores" ] && prefix="taskset -c $cores "

cd "$data_dir"

# --- check mode: one run of every job, outputs compared ---------------------------------------------
if [ "$check" = 1 ]; then
    out="$here/out/check"
    rm -rf "$out"
    mkdir -p "$out"
    for job in ${jobs//,/ }; do
        case $job in J0 | JR) continue ;; esac
        for t in $active; do
            cmd=$(command_for "$t" "$job")
            [ -z "$cmd" ] && continue
            if ! $prefix$cmd >"$out/$job.$t.txt" 2>"$out/$job.$t.err"; then
                say "$job $t: exit status $? (see $out/$job.$t.err)"
            fi
            if [ "$t" = pspp ]; then mv pspp_check.csv "$out/$job.$t.txt"; fi
        done
    done
    $py "$here/peers/check.py" "$out"
    exit $?
fi

# --- timed runs -----------------------------------------------------------------------------------------
label="rows_${rows}"
[ -n "$cores" ] && label="${label}_cores_${cores//,/-}"
out="$here/out/$label"
rm -rf "$out"
mkdir -p "$out"
{
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "host: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(free -g | awk '/Mem:/ {print $2}') GiB"
    echo "cores: ${cores:-all}"
    echo "rows: $rows ($(du -m data.csv | cut -f1) MB)"
    echo "runs: $runs of each peer, $quick_runs of korva and the minimal counter"
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "tools: $active"
    echo "korva: $(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo '?')"
} >"$out/meta.txt"
cat "$out/meta.txt" >&2

for job in ${jobs//,/ }; do
    args=()
    quick=()
    names=()
    for t in $active; do
        list=$t
        [ "$t" = min_count ] && list="min_count min_count_1t"
        for tt in $list; do
            if [ "$job" = J0 ]; then
                case $tt in
                r) cmd="Rscript $here/peers/jobs.R J0 -" ;;
                pandas) cmd="$py $here/peers/jobs.py J0 -" ;;
                korva) cmd="$korva J0.kor" ;;
                *) cmd="" ;;
                esac
            else
                cmd=$(command_for "$tt" "$job")
            fi
            [ -z "$cmd" ] && continue
            case $tt in
            korva | min_count | min_count_1t) quick+=(-n "$tt" "$prefix$cmd") ;;
            *) args+=(-n "$tt" "$prefix$cmd") ;;
            esac
            names+=("$tt|$prefix$cmd")
        done
    done
    [ ${#names[@]} -eq 0 ] && continue
    say "$job: ${#names[@]} commands"
    parts=()
    # korva and the minimal counter run in two halves, before and after the peers, so that their
    # medians and the peers' are taken over the same stretch of the machine's wandering speed.
    first_half=$(((quick_runs + 1) / 2))
    second_half=$((quick_runs - first_half))
    if [ ${#args[@]} -eq 0 ]; then
        first_half=$quick_runs
        second_half=0
    fi
    if [ ${#quick[@]} -gt 0 ]; then
        hyperfine -N --warmup 1 --runs "$first_half" --style basic --export-json "$out/$job.quick1.json" \
            "${quick[@]}" >&2
        parts+=("$out/$job.quick1.json")
    fi
    if [ ${#args[@]} -gt 0 ]; then
        hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$out/$job.peers.json" "${args[@]}" >&2
        parts+=("$out/$job.peers.json")
    fi
    if [ ${#quick[@]} -gt 0 ] && [ "$second_half" -gt 0 ]; then
        hyperfine -N --warmup 1 --runs "$second_half" --style basic --export-json "$out/$job.quick2.json" \
            "${quick[@]}" >&2
        parts+=("$out/$job.quick2.json")
    fi
    # One results list per job, korva first, as the report reads it; a command's halves joined.
    $py -c 'import json, sys
results = {}
for part in sys.argv[2:]:
    with open(part) as fh:
        for r in json.load(fh)["results"]:
            if r["command"] in results:
                results[r["command"]]["times"] += r["times"]
            else:
                results[r["command"]] = r
with open(sys.argv[1], "w") as fh:
    json.dump({"results": list(results.values())}, fh)' "$out/$job.json" "${parts[@]}"
    rm -f "${parts[@]}"
    for entry in "${names[@]}"; do
        tt=${entry%%|*}
        cmd=${entry#*|}
        /usr/bin/time -v -o "$out/$job.$tt.time" $cmd >/dev/null 2>"$out/$job.$tt.err" || true
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/meta.txt"

if [ "$report" = 1 ]; then
    $py "$here/peers/report.py" "$out" "$here/results.md"
    say "wrote $here/results.md (section Side by side, run $label)"
fi
