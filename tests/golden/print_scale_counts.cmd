# Counts of 6, 8 and 10 digits and weighted sums of 7 to 10 digits: every column is as wide as its widest
# value, counts and sums are never shown in exponent form, at both page widths.
USE scale_counts.csv
FREQUENCY n
PRINT FREQ ROWP EXPE CHIS
TABULATE size * answer
TABULATE size / LIST
PAGE 125
TABULATE size * answer
WEIGHT w
PRINT FREQ COLP
PAGE 80
TABULATE size * answer
PAGE 125
TABULATE size * answer
WEIGHT OFF
PRINT CHIS
FORMAT 6
TABULATE size * answer
