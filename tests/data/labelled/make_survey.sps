* Makes the labelled survey fixtures survey.sav and survey.por with GNU PSPP.
* Run: pspp make_survey.sps   (in this folder).
DATA LIST LIST /id region sex opinion (F8.0) city (A10).
BEGIN DATA.
1 1 1 1 "north"
2 1 2 2 "north"
3 2 1 9 "south"
4 2 2 3 "south"
5 3 1 4 "east"
6 3 2 5 "east"
7 1 1 2 "north"
8 2 2 9 "south"
9 3 1 1 "east"
10 1 2 4 "west"
11 2 1 5 "west"
12 3 2 3 "north"
END DATA.
VARIABLE LABELS region "Region of residence" opinion "Opinion of the service".
VALUE LABELS region 1 "North" 2 "South" 3 "East"
  /sex 1 "Male" 2 "Female"
  /opinion 1 "Very poor" 2 "Poor" 3 "Fair" 4 "Good" 5 "Very good" 9 "No answer".
MISSING VALUES opinion (9).
SAVE OUTFILE="survey.sav".
EXPORT OUTFILE="survey.por".
SAVE OUTFILE="survey.zsav" /ZCOMPRESSED.
