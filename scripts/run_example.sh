#!/usr/bin/env bash
# Builds korva and runs the example survey analysis in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target korva_app >/dev/null  # the program and its module
[ -f examples/survey.csv ] || python3 examples/make_survey.py examples/survey.csv
cd examples
exec ../build/bin/korva survey.kor
