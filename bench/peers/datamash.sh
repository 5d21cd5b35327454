#!/bin/sh
# Jobs J1 and J3 (counts only) with GNU datamash crosstab, which sorts the file itself (-s).
#   datamash.sh JOB FILE
# Each table is preceded by a line "table NAME" so that check.py can read it.
set -eu
job=$1
file=$2
# columns: 1 id, 2 region, 3 sex, 4 age_group, 5 income_band, 6 answer, 7 city, 8 weight, 9 wave
tab() {
    printf 'table\t%s\n' "$1"
    datamash -s -t, --header-in crosstab "$2" <"$file"
}
case $job in
J1) tab 'region*answer' 2,6 ;;
J3)
    tab 'sex*region' 3,2
    tab 'age_group*region' 4,2
    tab 'income_band*region' 5,2
    tab 'answer*region' 6,2
    ;;
*)
    echo "datamash.sh: no job $job" >&2
    exit 2
    ;;
esac
