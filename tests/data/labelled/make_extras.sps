* Makes the extra SPSS fixtures with GNU PSPP.  Run: pspp make_extras.sps   (in this folder).
* ranges.sav: a variable name longer than 12 characters, a missing-value range, a string missing value.
DATA LIST LIST /id (F8.0) satisfaction_with_service (F8.0) answer (A8).
BEGIN DATA.
1 1 "yes"
2 2 "no"
3 3 "yes"
4 7 "n/a"
5 8 "no"
6 9 "yes"
7 2 "n/a"
8 1 "no"
END DATA.
VARIABLE LABELS satisfaction_with_service "Satisfaction with the service".
VALUE LABELS satisfaction_with_service 1 "Low" 2 "Medium" 3 "High" 7 "Refused" 8 "Don't know" 9 "No answer"
  /answer "yes" "Yes" "no" "No" "n/a" "Not asked".
MISSING VALUES satisfaction_with_service (7 THRU 9) /answer ("n/a").
SAVE OUTFILE="ranges.sav".

* latin1.sav: texts in ISO-8859-1 (the dictionary's encoding), read back as UTF-8.
SET LOCALE="ISO-8859-1".
DATA LIST LIST /town (A12) n (F8.0).
BEGIN DATA.
"Zürich" 1
"Genève" 2
"Zürich" 2
END DATA.
VALUE LABELS n 1 "Außen" 2 "Drinnen".
SAVE OUTFILE="latin1.sav".
