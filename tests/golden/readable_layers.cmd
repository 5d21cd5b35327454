# A labelled .sav written by PSPP (labelled/make_readable.sps): variable labels, labels beyond ASCII and of
# up to 40 characters, user-missing answers (9) and system-missing education. The case summary before
# each table and the statistics of each layer of the 2 x 3 x 4 table sex * educ * answer (GNU PSPP
# CROSSTABS /TABLES=educ BY answer BY sex /STATISTICS=CHISQ, weighted: Male X2 1.2681 p 0.9734, Female
# 2.2728 p 0.8930; valid 215.50, missing 24.50, total 240.00; see tests/reference/readable_pspp.json).
USE labelled/readable.sav
WEIGHT weight
PRINT CASE FREQ CHIS PHI GAMM
TABULATE sex * educ * answer / LAYERS
# Unweighted, with MISSING no case is missing; LAYERS of a two-way table is a note.
WEIGHT OFF
TABULATE region * answer / MISSING LAYERS
# The Mantel-Haenszel test of a 2 x 2 x K table stays, after the layers' statistics (a CSV file with its
# labels file).
USE readable_faults.csv
FREQUENCY n
PRINT CASE CHIS MANT
TABULATE region * answer * part / LAYERS
