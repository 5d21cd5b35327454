# The labelled survey as a Stata file: the same tables, labels and missing values in every format.
USE labelled/survey.dta
TABULATE region sex opinion city
TABULATE region * opinion
TABULATE opinion * sex / LIST
