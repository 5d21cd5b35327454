# TABULATE without a data file: the module's error 13.
TABULATE
