#!/usr/bin/env python3
"""The interactive prompt driven through a pseudo-terminal: completion of a command word and a variable
name with Tab, the last line recalled with the up arrow (no escape codes echoed), history kept across
sessions in the home folder, q leaving like QUIT, and Ctrl-C at the prompt cancelling the line.

Usage: check_prompt.py KORVA
"""
import os
import pty
import select
import sys
import tempfile
import time

PROMPT = b"korva> "


class Session:
    def __init__(self, korva, home, folder):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            env = dict(os.environ, HOME=home, KORVA_NO_PROGRESS="1", TERM="xterm")
            os.execve(korva, [korva], env)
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
                os.read(self.fd, 4096)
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
        s.send(b"q\r")
        check(s.wait() == 0, "q did not end the session with status 0")

        with open(os.path.join(home, ".korva_history")) as f:
            history = f.read().replace("\\040", " ")  # libedit's file escapes blanks
        check("TABULATE satisfaction_with_the_service" in history, "history file: %r" % history)
        # A new session recalls the last line of the one before: q, which ends it.
        s = Session(korva, home, folder)
        s.read_until(PROMPT)
        s.send(b"\x1b[A\r")
        check(s.wait() == 0, "the recalled q did not end the second session")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
