# The labelled survey as an SPSS system file: the same tables, labels and missing values in every format.
USE labelled/survey.sav
TABULATE region sex opinion city
TABULATE region * opinion
TABULATE opinion * sex / LIST
