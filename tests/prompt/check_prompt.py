#!/usr/bin/env python3
"""The interactive prompt driven through a pseudo-terminal: completion of a command word and a variable
name with Tab, the last line recalled with the up arrow (no escape codes echoed), history kept across
sessions in the home folder, q leaving like QUIT, Ctrl-C at the prompt cancelling the line, and Ctrl-C
during a slow pass (a delivery hook makes each case take 200 microseconds) stopping it within 0.1 s; the
progress bar naming each table and counting them.

Usage: check_prompt.py KORVA
"""
import os
import pty
import re
import select
import sys
import tempfile
import time

PROMPT = b"korva> "


class Session:
    def __init__(self, korva, home, folder, args=(), progress=False):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            # Every case takes 200 microseconds (a slow reader): a pass over big.csv lasts 4 s.
            env = dict(os.environ, HOME=home, KORVA_NO_PROGRESS="1", TERM="xterm", KORVA_TEST_CASE_DELAY_US="200",
                       KORVA_TEST_STOP_LATENCY="1")
            if progress:
                env.pop("KORVA_NO_PROGRESS")
                env["KORVA_TEST_CASE_DELAY_US"] = "60"
            os.execve(korva, [korva, *args], env)
        self.out = b""

    def read_until(self, wanted, timeout=20.0):
        end = time.monotonic() + timeout
        while wanted not in self.out:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("no %r in %r" % (wanted, self.out[-400:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise EOFError("korva ended; output %r" % self.out[-400:])
                self.out += chunk
        at = self.out.index(wanted) + len(wanted)
        seen, self.out = self.out[:at], self.out[at:]
        return seen

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            try:
                self.out += os.read(self.fd, 4096)
            except OSError:
                pass
            time.sleep(0.02)
        os.kill(self.pid, 9)
        raise TimeoutError("korva did not end")


def main():
    korva = os.path.abspath(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "d.csv"), "w") as f:
            f.write("satisfaction_with_the_service,region\n1,north\n2,south\n1,south\n")
        with open(os.path.join(folder, "big.csv"), "w") as f:
            f.write("a\n" + "".join("%d\n" % (k % 7) for k in range(20000)))
        s = Session(korva, home, folder)
        s.read_until(PROMPT)
        s.send(b"US\t d.csv\r")  # the command word completed
        seen = s.read_until(PROMPT)
        check(b"-> SATISFACTION" in seen, "USE was not completed: %r" % seen)
        s.send(b"TABULATE sat\t\r")  # the variable name completed
        seen = s.read_until(PROMPT)
        check(b"isfaction_with_the_service" in seen and b"Variable: SATISFACTION" in seen,
              "the name was not completed: %r" % seen)
        s.send(b"\x1b[A\r")  # the up arrow recalls the TABULATE
        seen = s.read_until(PROMPT)
        check(b"Frequencies" in seen and b"^[[A" not in seen, "the up arrow did not recall the line: %r" % seen)
        s.send(b"TABULATE region")
        time.sleep(0.2)
        s.send(b"\x03")  # Ctrl-C drops the line
        seen = s.read_until(PROMPT)
        s.send(b"HELP\r")
        seen = s.read_until(PROMPT)
        check(b"Frequencies" not in seen and b"Commands" in seen, "Ctrl-C did not drop the line: %r" % seen)
        # Ctrl-C during a TABULATE stops it within a tenth of a second (measured by korva from the signal
        # to the poll that takes it) and the session goes on.
        s.send(b"USE big.csv\r")
        s.read_until(PROMPT)
        s.send(b"TABULATE a\r")
        time.sleep(1.0)
        sent = time.monotonic()
        s.send(b"\x03")
        seen = s.read_until(PROMPT)
        elapsed = time.monotonic() - sent
        latency = re.search(rb"stop latency ([0-9.e-]+) s", seen)
        check(latency is not None and float(latency.group(1)) < 0.1,
              "stop latency: %r" % (latency.group(1) if latency else seen))
        check(elapsed < 2.0, "the prompt came back %.2f s after Ctrl-C" % elapsed)
        s.send(b"q\r")
        check(s.wait() == 1, "q did not end the session with status 1 (the stop was reported as an error)")

        with open(os.path.join(home, ".korva_history")) as f:
            history = f.read().replace("\\040", " ")  # libedit's file escapes blanks
        check("TABULATE satisfaction_with_the_service" in history, "history file: %r" % history)
        # A new session recalls the last line of the one before: q, which ends it.
        s = Session(korva, home, folder)
        s.read_until(PROMPT)
        s.send(b"\x1b[A\r")
        status = s.wait()
        check(status == 0, "the recalled q did not end the second session (status %r): %r" % (status, s.out))

        # The progress bar on the terminal names each table and counts them (1.2 s a pass).
        s = Session(korva, home, folder, ["-c", "USE big.csv; TABULATE a a"], progress=True)
        seen = s.read_until(b"table 2 of 2: a", timeout=30)
        check(b"table 1 of 2: a" in seen, "the bar did not name the first table: %r" % seen[-300:])
        check(s.wait(30) == 0, "the run with a progress bar failed")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
