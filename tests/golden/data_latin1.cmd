# latin1.sav: texts and value labels in ISO-8859-1 come out in UTF-8.
USE labelled/latin1.sav
TABULATE town * n / LIST
