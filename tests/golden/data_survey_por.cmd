# The labelled survey as an SPSS portable file (its upper-case names read in lower case): the same tables, labels and missing values in every format.
USE labelled/survey.por
TABULATE region sex opinion city
TABULATE region * opinion
TABULATE opinion * sex / LIST
