# User-missing 9 ("No answer") of opinion: left out by default, its own category under / MISSING, in the
# system file and the labelled CSV alike. Stata has no user-missing values: survey.dta holds 9 as its
# missing value ".", which Stata shows unlabelled. LABEL replaces a label the file carries.
USE labelled/survey.sav
TABULATE opinion / LIST
TABULATE opinion / MISSING LIST
TABULATE opinion * region / MISSING
USE labelled/survey.csv
TABULATE opinion / MISSING LIST
USE labelled/survey.dta
TABULATE opinion / MISSING LIST
USE labelled/survey.sav
LABEL opinion 9 'Did not answer' 1 'Awful'
TABULATE opinion / MISSING LIST
