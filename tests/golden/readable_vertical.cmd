# The vertical one-way table (print item VERT) of the PSPP-written readable.sav: the user-missing answers
# (9) and system-missing education are one line Missing below the valid levels; valid and cumulative
# percentages of the valid cases (PSPP FREQUENCIES answer: 58 24.2 25.7 25.7 ... Missing 14 5.8).
# Weighted, the frequencies carry FORMAT's decimals; with MISSING the missing values are levels.
USE labelled/readable.sav
PRINT VERT CASE
TABULATE answer educ
WEIGHT weight
TABULATE educ
WEIGHT OFF
TABULATE answer / MISSING
# VERT of a two-way table is a note.
PRINT VERT
TABULATE educ * answer
