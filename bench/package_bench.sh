#!/usr/bin/env bash
# J1 (region x answer with the chi-square) from the bench CSV and from the same data as SPSS and Stata
# files: korva on each, against GNU PSPP and R haven on each package file. See bench/README.md.
#
#   bench/package_bench.sh [--rows N] [--runs K] [--quick-runs Q] [--cores LIST] [--files F1,F2,..] [--no-peers]
#
# The package files are written once beside data.csv by peers/make_package_files.R (R haven) and, for
# the .zsav file, by PSPP. korva gets
# Q timed runs (default 11), the peers K (default 3), all after one warm-up; peak memory (maximum resident
# set size) comes from one more run under /usr/bin/time -v. The table goes to standard output. A peer
# that stops with an error is timed to where it stops (PSPP 1.6 stops partway through a big .zsav file).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rows=10000000
runs=3
quick_runs=11
cores=""
peers=1
files="data.csv data_none.sav data_byte.sav data.zsav data.dta"
while [ $# -gt 0 ]; do
    case $1 in
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quick-runs) quick_runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --no-peers) peers=0; shift ;;
    --files) files=${2//,/ }; shift 2 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package_bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
command -v hyperfine >/dev/null || { echo "package_bench.sh: hyperfine is needed" >&2; exit 1; }
korva="$root/build/bin/korva"
[ -x "$korva" ] || { echo "package_bench.sh: build korva first (cmake --preset default)" >&2; exit 1; }
data_dir="$here/data/rows_$rows"
mkdir -p "$data_dir"
[ -s "$data_dir/data.csv" ] || /usr/bin/python3 "$here/gen_data.py" "$rows" "$data_dir/data.csv"
[ -s "$data_dir/data.dta" ] || Rscript "$here/peers/make_package_files.R" "$data_dir"
if [ ! -s "$data_dir/data.zsav" ]; then # the .zsav written by PSPP, which reads it back (not haven's)
    { sed -n '/^GET DATA/,/wave F1.0./p' "$here/peers/j1.sps"; echo "SAVE OUTFILE='data.zsav' /ZCOMPRESSED."; } \
        >"$data_dir/make_zsav.sps"
    (cd "$data_dir" && pspp make_zsav.sps)
fi
out="$here/out/packages_$rows${cores:+_cores_${cores//,/-}}"
mkdir -p "$out"
prefix=""
[ -n "$cores" ] && prefix="taskset -c $cores "
cd "$data_dir"

for f in $files; do
    printf 'USE %s\nPRINT FREQ CHIS\nTABULATE region * answer\n' "$f" >"j1_${f//./_}.kor"
    printf "GET FILE='%s'.\nCROSSTABS /TABLES=region BY answer /STATISTICS=CHISQ.\n" "$f" >"j1_${f//./_}.sps"
done

# time_of LABEL RUNS COMMAND: the median in seconds; peak_of LABEL COMMAND: the peak memory in MB.
time_of() {
    hyperfine -N -i --warmup 1 --runs "$2" --export-json "$out/$1.json" "$prefix$3" >/dev/null 2>&1
    /usr/bin/python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$out/$1.json"
}
peak_of() {
    /usr/bin/time -v $prefix$2 2>"$out/$1.time" >/dev/null || true
    awk '/Maximum resident/ {printf "%.0f", $NF / 1024}' "$out/$1.time"
}

echo "| file | korva s | korva MB | PSPP s | PSPP MB | R haven s | R haven MB |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for f in $files; do
    k=j1_${f//./_}
    kt=$(time_of "korva_$k" "$quick_runs" "$korva $k.kor")
    km=$(peak_of "korva_$k" "$korva $k.kor")
    pt="-"; pm="-"; rt="-"; rm="-"
    if [ "$peers" = 1 ] && [ "$f" != data.csv ]; then
        if [ "$f" != data.dta ]; then # PSPP reads no Stata files
            pt=$(time_of "pspp_$k" "$runs" "pspp $k.sps")
            pm=$(peak_of "pspp_$k" "pspp $k.sps")
        fi
        rt=$(time_of "r_$k" "$runs" "Rscript $here/peers/package_j1.R $f")
        rm=$(peak_of "r_$k" "Rscript $here/peers/package_j1.R $f")
    fi
    echo "| $f | $kt | $km | $pt | $pm | $rt | $rm |"
done
