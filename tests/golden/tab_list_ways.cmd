# One-way, two-way and three-way tables as cell listings; lattice cells that never occur are not listed.
USE tab_small.csv
TABULATE age / LIST
TABULATE age * sex / LIST
TABULATE age * sex * region / LIST
TABULATE age / DELTA LIST
