# Variable labels in the titles (print item VLAB): "label (name)", the name alone for a variable without
# a label; PSPP's file and a CSV file with its labels file.
USE labelled/readable.sav
PRINT FREQ VLAB
TABULATE sex
TABULATE id * sex
TABULATE sex * educ * answer
USE readable_faults.csv
FREQUENCY n
TABULATE region * answer
