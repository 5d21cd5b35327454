# args: ENV:KORVA_TEST_HALT=GETCAT_EX
# A halt inside a host operation ends the event through its closing steps; the session goes on.
USE tab_small.csv
TABULATE age / SAMPLE 2 LIST
HELP TABULATE
