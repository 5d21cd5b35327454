"""Runs korva on run.kor in a folder with an output file, for the checks of the JSON and workbook output."""
import os
import subprocess


class KorvaFailed(Exception):
    pass


def run_to(korva, folder, output):
    """korva --output OUTPUT run.kor in folder; KorvaFailed with its standard error when it fails."""
    env = dict(os.environ, KORVA_NO_PROGRESS="1")
    proc = subprocess.run([korva, "--output", output, "run.kor"], cwd=folder, env=env, capture_output=True,
                          timeout=120)
    if proc.returncode != 0:
        raise KorvaFailed(proc.stderr.decode())
    return os.path.join(folder, output)
