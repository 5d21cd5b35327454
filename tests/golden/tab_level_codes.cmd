# Level codes: 1.0, 1.4 and 0.9999999999999999 count under 1, 2.9999999999999996 and 3.7 under 3,
# negative values under floor(v); a code that does not fit a 32-bit integer refuses the table.
USE tab_codes.csv
TABULATE v / LIST
TABULATE big / LIST
TABULATE v / LIST
