# args: --format html
# Value labels in full (40 letters and more): a label longer than its column wraps over lines within the
# column's width, at blanks, after a hyphen, or where the width ends. Row labels, column headings, a layer's heading and the cell listing, on a
# labelled CSV file (UTF-8 and wide letters) and on PSPP's file; the survey proportions (SVSE) name
# their cells and layers by the labels in full too.
USE readable_labels.csv
FREQUENCY n
TABULATE town * vote
PRINT LIST
TABULATE vote * town
PRINT SVSE
TABULATE town * vote
USE labelled/readable.sav
PRINT FREQ
TABULATE answer * educ
TABULATE educ * sex * answer
PRINT SVSE
TABULATE educ * sex * answer
