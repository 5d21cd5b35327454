# The labelled survey as a CSV file with its labels file survey.labels: the same tables, labels and missing values in every format.
USE labelled/survey.csv
TABULATE region sex opinion city
TABULATE region * opinion
TABULATE opinion * sex / LIST
