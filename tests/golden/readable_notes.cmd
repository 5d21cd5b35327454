# Notes for the named items of the extensions where a table's shape leaves them out: the exact tests,
# intervals, directional measures and weighted kappas apply to two-way tables (the exact tests also to
# each layer under LAYERS), the risks to 2 x 2 tables, the Breslow-Day test to 2 x 2 x K tables; the
# cell displays and the survey items say the same. One note per item and command.
USE readable_faults.csv
FREQUENCY n
PRINT EXAC MONT CINT DIRS WKAP RISK BRES
TABULATE region
TABULATE region * answer * part
TABULATE region * answer * part / LAYERS
PRINT ADJR ROWI CLET SVYN
TABULATE region
