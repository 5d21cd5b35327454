# args: ENV:KORVA_TEST_STOP_AT=2
# A stop during lattice completion ends the first table and the rest of its BY group; the next group runs.
USE tab_small.csv
BY grp
TABULATE age region * sex / LIST
