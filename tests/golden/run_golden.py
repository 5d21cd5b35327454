#!/usr/bin/env python3
"""Runs one golden case: korva on tests/golden/NAME.cmd, in tests/data, compared with NAME.expected.

The first line of NAME.cmd may be a comment '# args: ...' with extra command-line arguments for korva
(for example '--format json'). The expected file holds standard output, then standard error after a
line '--- stderr', then the exit status after a line '--- exit'. KORVA_UPDATE_GOLDEN=1 rewrites it.
"""
import difflib
import os
import shlex
import subprocess
import sys


def run_case(korva, case, extra=()):
    """Runs korva on the case in tests/data with the case's own arguments (and extra ones)."""
    here = os.path.dirname(os.path.abspath(case))
    data = os.path.join(os.path.dirname(here), "data")
    with open(case, encoding="utf-8") as f:
        first = f.readline()
    args = []
    if first.startswith("# args:"):
        args = shlex.split(first[len("# args:"):])
    env = dict(os.environ)
    env["KORVA_NO_PROGRESS"] = "1"
    env["SOURCE_DATE_EPOCH"] = "0"  # the time an HTML report names
    env.pop("KORVA_MODULE", None)
    for a in list(args):
        if a.startswith("ENV:"):
            k, v = a[4:].split("=", 1)
            env[k] = v
            args.remove(a)
    return subprocess.run([korva, *args, *extra, os.path.abspath(case)], cwd=data, env=env,
                          capture_output=True, timeout=120)


def main() -> int:
    korva, case = sys.argv[1], sys.argv[2]
    expected_path = os.path.splitext(case)[0] + ".expected"
    proc = run_case(korva, case)
    actual = (proc.stdout.decode("utf-8", "replace") + "--- stderr\n" + proc.stderr.decode("utf-8", "replace")
              + "--- exit\n" + str(proc.returncode) + "\n")
    if os.environ.get("KORVA_UPDATE_GOLDEN") == "1":
        with open(expected_path, "w", encoding="utf-8") as f:
            f.write(actual)
        print(f"updated {expected_path}")
        return 0
    try:
        with open(expected_path, encoding="utf-8") as f:
            expected = f.read()
    except FileNotFoundError:
        print(f"missing {expected_path}; actual output:\n{actual}")
        return 1
    if expected == actual:
        return 0
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                               "expected", "actual"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
