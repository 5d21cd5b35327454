# ranges.sav: the range 7 THRU 9 and the text "n/a" are user-missing; the long name gets a short one,
# shown once when the file is opened, and either name finds the variable.
USE labelled/ranges.sav
TABULATE satisfaction_with_service answer / LIST
TABULATE satisfaction * answer / MISSING
