# The survey items of weighted data (values checked against R's survey package in
# tests/unit/host/scale/survey_design_test.cpp): the base, the Rao-Scott tests and the proportions'
# standard errors of a 2 x 2 table, and per layer of a three-way table whose third layer has an empty row.
# STAT alone prints none of them.
USE survey_design.csv
WEIGHT w
FORMAT 4
PRINT STAT
TABULATE sex * yes
PRINT SVYN RSCH SVSE
TABULATE sex * yes
PRINT SVYN RSCH
TABULATE layer * a3 * b4
