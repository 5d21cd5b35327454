"""Helpers of the database tests: seeded data, loading it into SQLite and PostgreSQL, running korva, and
comparing two outputs number by number.

PostgreSQL: a server of its own is started by PostgresServer on 127.0.0.1 on a free port, in a new
temporary folder (initdb --no-sync; as the postgres user when the test runs as root) and stopped at the
end. Without the server binaries (Debian's postgresql-15) the PostgreSQL tests are skipped.
"""
import csv
import glob
import os
import random
import re
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time

SKIP = 77


def make_rows(n, seed):
    """A seeded survey of n cases: numeric and text factors, missing values, whole-number, fractional
    and missing weights, a frequency variable (zero, fractional and missing values among them), BY
    variables of both kinds, strata and clusters."""
    rnd = random.Random(seed)
    cities = ["Aberdeen", "Bergen", "Cork", "Delft", "Esbjerg", "Faro", "Gdansk", "Zürich", "a b;c", "O'Hara"]
    rows = []
    for i in range(n):
        region = rnd.randint(1, 6)
        sex = rnd.choice([1, 2])
        age = rnd.randint(1, 5)
        answer = min(5, max(1, int(rnd.gauss(2.5 + 0.3 * sex + 0.1 * age, 1.2))))
        if rnd.random() < 0.04:
            answer = ""
        city = rnd.choice(cities) if rnd.random() > 0.03 else ""
        wave = rnd.randint(1, 3)
        grp = rnd.choice(["x", "y"]) if rnd.random() > 0.02 else ""
        weight = round(rnd.uniform(0.2, 3.0), 3) if rnd.random() > 0.01 else ""
        wint = rnd.randint(1, 4)
        freq = rnd.choice([0, 1, 1, 1, 2, 3, 1.5, 2.5]) if rnd.random() > 0.01 else ""
        score = round(rnd.uniform(-2, 2), 1)
        # A survey design: clusters (texts) nested in strata, stratum 9 of one cluster, missing values.
        stratum = rnd.randint(1, 8) if rnd.random() > 0.005 else 9
        psu = f"{stratum}-{rnd.randint(1, 6) if stratum < 9 else 1}" if rnd.random() > 0.01 else ""
        rows.append([i + 1, region, sex, age, answer, city, wave, grp, weight, wint, freq, score, stratum, psu])
    return rows


HEADER = ["id", "region", "sex", "age", "answer", "city", "wave", "grp", "weight", "wint", "freq", "score",
          "stratum", "psu"]
TYPES = ["INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "TEXT", "INTEGER", "TEXT", "REAL", "INTEGER",
         "REAL", "REAL", "INTEGER", "TEXT"]
PG_TYPES = ["integer", "smallint", "integer", "bigint", "integer", "text", "integer", "varchar(4)",
            "double precision", "numeric", "double precision", "numeric(4,1)", "smallint", "text"]


def write_csv(path, header, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def load_sqlite(db_path, table, header, types, rows):
    db = sqlite3.connect(db_path)
    cols = ", ".join(f'"{h}" {t}' for h, t in zip(header, types))
    db.execute(f'DROP TABLE IF EXISTS "{table}"')
    db.execute(f'CREATE TABLE "{table}" ({cols})')
    db.executemany(f'INSERT INTO "{table}" VALUES ({", ".join("?" * len(header))})',
                   [[None if v == "" else v for v in r] for r in rows])
    db.commit()
    db.close()


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    out = []
    for r in body:
        vals = []
        for v in r:
            if v == "":
                vals.append("")
                continue
            try:
                vals.append(int(v))
            except ValueError:
                try:
                    vals.append(float(v))
                except ValueError:
                    vals.append(v)
        out.append(vals)
    return header, out


def run_korva(korva, script, cwd, env_extra=None):
    env = dict(os.environ)
    env["KORVA_NO_PROGRESS"] = "1"
    env.pop("KORVA_MODULE", None)
    env.update(env_extra or {})
    path = os.path.join(cwd, "session.kor")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    proc = subprocess.run([os.path.abspath(korva), path], cwd=cwd, env=env, capture_output=True, timeout=600)
    return proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"), proc.returncode


NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def compare_numbers(a, b, tolerance, floor=0.0):
    """Differences of two outputs, token by token: texts must be equal, numbers equal to `tolerance`
    relative or to one unit of their last printed digit (two routes' sums may round differently
    there), or to `floor` absolute. The tolerance is relative to the largest number on the line.
    Returns the first few differences."""
    diffs = []
    la, lb = a.splitlines(), b.splitlines()
    if len(la) != len(lb):
        diffs.append(f"{len(la)} lines against {len(lb)}")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        tx, ty = NUMBER.split(x), NUMBER.split(y)
        nx, ny = NUMBER.findall(x), NUMBER.findall(y)
        if [t.strip() for t in tx] != [t.strip() for t in ty] or len(nx) != len(ny):
            diffs.append(f"line {n}: {x!r} against {y!r}")
            continue
        # A value made as a difference of sums (a residual, a statistic's tail) carries the sums'
        # rounding, which depends on their order: it is compared to the scale of its line.
        scale = max([abs(float(t)) for t in nx] + [0.0])
        for p, q in zip(nx, ny):
            u, v = float(p), float(q)
            decimals = len(p.split(".")[1]) if "." in p and "e" not in p.lower() else 0
            unit = 10.0 ** -decimals if "." in p else 0.0
            if abs(u - v) > max(tolerance * max(abs(u), abs(v), scale) + unit * 1.000001, floor):
                diffs.append(f"line {n}: {p} against {q}")
        if len(diffs) > 10:
            break
    return diffs


def cells_tolerance(korva, folder):
    """The relative tolerance of weighted sums between two routes: 1e-12 when the module sums cells in
    double precision. Single-precision cells: the file route adds each case's weight in single precision
    (an error that grows with the cases, 1e-5 of a sum of 10^5 weights and more in the differences made
    from sums), the database route adds one exact sum per group, so the two agree only to 1e-3, and
    values near 0 made as differences of such sums to 1e-2. Returns (relative, absolute)."""
    path = os.path.join(folder, "probe.csv")
    write_csv(path, ["a", "w"], [[1, 0.1], [1, 0.2], [1, 0.3]])
    out, _, _ = run_korva(korva, f"USE '{path}'; WEIGHT w; FORMAT 16; PRINT FREQ; TABULATE a", folder)
    total = [float(x) for line in out.splitlines() if line.strip().startswith("|") for x in NUMBER.findall(line)]
    return (1e-12, 0.0) if total and abs(total[-1] - 0.6) < 1e-9 else (1e-3, 1e-2)


class PostgresServer:
    """A PostgreSQL server of the test's own on 127.0.0.1, in a temporary folder."""

    def __init__(self, folder, auth=None, statements=False):
        self.auth = auth  # the method of the role "secret" (the others are trusted)
        self.statements = statements  # pg_stat_statements loaded: rows_sent measures what queries sent
        self.bin = self.find_bin()
        self.folder = folder
        self.data = os.path.join(folder, "pgdata")
        self.port = free_port()
        self.as_postgres = os.geteuid() == 0
        self.started = False

    @staticmethod
    def find_bin():
        for d in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
            if os.path.exists(os.path.join(d, "initdb")):
                return d
        return None

    def _run(self, args, check=True, **kw):
        if self.as_postgres:
            args = ["runuser", "-u", "postgres", "--"] + args
        return subprocess.run(args, check=check, capture_output=True, timeout=120, **kw)

    def start(self):
        if self.as_postgres:
            shutil.chown(self.folder, "postgres")
            os.chmod(self.folder, 0o755)
        self._run([os.path.join(self.bin, "initdb"), "--no-sync", "-A", "trust", "-U", "korva", "-D",
                   self.data, "-E", "UTF8", "--locale=C.UTF-8"])
        with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
            f.write("listen_addresses = '127.0.0.1'\nunix_socket_directories = ''\n"
                    "fsync = off\nmax_connections = 20\nshared_buffers = 32MB\n")
            if self.statements:
                f.write("shared_preload_libraries = 'pg_stat_statements'\n")
        if self.auth:
            with open(os.path.join(self.data, "pg_hba.conf"), "w") as f:
                f.write(f"host all secret 127.0.0.1/32 {self.auth}\nhost all all 127.0.0.1/32 trust\n")
        # The free port may be taken by another server starting at the same time: then another one.
        for attempt in range(5):
            with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
                f.write(f"port = {self.port}\n")
            started = self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l",
                                 os.path.join(self.data, "log"), "-w", "-t", "60", "start"], check=attempt == 4)
            if started.returncode == 0:
                break
            self.port = free_port()
        self.started = True
        if self.statements:
            self.psql("CREATE EXTENSION pg_stat_statements")

    def rows_sent(self, body):
        """The rows the server sent for the counting queries (GROUP BY) while body() ran."""
        self.psql("SELECT pg_stat_statements_reset()")
        body()
        out = self.psql("SELECT coalesce(sum(rows), 0) FROM pg_stat_statements WHERE query LIKE '%GROUP BY%' "
                        "AND query NOT LIKE '%pg_stat_statements%'", extra=["-t", "-A"]).stdout
        return int(out.decode().strip())

    def stop(self):
        if self.started:
            self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "stop"],
                      check=False)
            self.started = False

    def uri(self, user="korva", db="postgres"):
        return f"postgresql://{user}@127.0.0.1:{self.port}/{db}"

    def psql(self, sql, check=True, user="korva", extra=()):
        return subprocess.run([os.path.join(self.bin, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", *extra,
                               self.uri(user), "-c", sql], check=check, capture_output=True, timeout=600)

    def load(self, table, header, types, csv_path):
        cols = ", ".join(f'"{h}" {t}' for h, t in zip(header, types))
        self.psql(f'DROP TABLE IF EXISTS "{table}"; CREATE TABLE "{table}" ({cols})')
        with open(csv_path, "rb") as f:
            subprocess.run([os.path.join(self.bin, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", self.uri(),
                            "-c", f'\\copy "{table}" FROM STDIN WITH (FORMAT csv, HEADER true)'],
                           stdin=f, check=True, capture_output=True, timeout=600)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def temp_folder():
    folder = tempfile.mkdtemp(prefix="korva-db-")
    os.chmod(folder, 0o755)  # a server run as the postgres user reaches its folder inside
    return folder
