* Makes readable.sav with GNU PSPP: 240 cases of a survey with a variable label on every factor, value
* labels of up to 40 characters (one beyond ASCII), user-missing answers, system-missing education and a
* weight. Sex x education x answer is a 2 x 3 x 4 table.
* Run: pspp make_readable.sps   (in this folder).
INPUT PROGRAM.
LOOP #i = 1 TO 240.
COMPUTE id = #i.
END CASE.
END LOOP.
END FILE.
END INPUT PROGRAM.
COMPUTE sex = 1 + MOD(id, 2).
COMPUTE educ = 1 + MOD(TRUNC(id / 2), 3).
COMPUTE answer = 1 + MOD(TRUNC(id * 7 / 5) + educ * sex + TRUNC(id / 11), 4).
IF (MOD(id, 17) = 0) answer = 9.
IF (MOD(id, 23) = 0) educ = $SYSMIS.
COMPUTE region = 1 + MOD(TRUNC(id / 3), 3).
COMPUTE weight = 0.5 + MOD(id, 5) / 4.
FORMATS id sex educ answer region (F8.0) weight (F8.2).
VARIABLE LABELS sex "Sex of the respondent" educ "Highest education"
  answer "Satisfied with the local services" region "Region of residence".
VALUE LABELS sex 1 "Male" 2 "Female"
  /educ 1 "Primary school or less, without diploma" 2 "Secondary" 3 "Université, grande école ou doctorat"
  /answer 1 "Not at all" 2 "Rather not" 3 "Rather yes" 4 "Completely" 9 "No answer"
  /region 1 "Île-de-France" 2 "Nord" 3 "Provence-Alpes-Côte d'Azur".
MISSING VALUES answer (9).
SAVE OUTFILE="readable.sav".
