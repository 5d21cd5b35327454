# The labelled survey as a compressed SPSS system file: the same tables, labels and missing values in every format.
USE labelled/survey.zsav
TABULATE region sex opinion city
TABULATE region * opinion
TABULATE opinion * sex / LIST
