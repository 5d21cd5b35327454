# Mended faults of readable tables. (40, 2 / 3, 38 / 20, 20) by frequency n: R chisq.test X2 = 64.224,
# df 2, p 1.13e-14, shown as <0.001 at FORMAT 0 and 2, with whole df; FORMAT 4 keeps the statistic's
# decimals and shows the floor of four decimals.
USE readable_faults.csv
FREQUENCY n
PRINT FREQ CHIS CRAM
FORMAT 0
TABULATE region * answer
FORMAT 4
TABULATE region * answer
FORMAT 2
# Items that do not apply: one note each, once per command (the second table repeats none).
PRINT ROWP EXPE FISH KAPP MANT CHIS
TABULATE region answer
TABULATE region * answer
PRINT STAT
TABULATE region * answer * part
TABULATE region * answer / CONFI 0.95
# A print level's own items never give notes.
PRINT DEFAULT
TABULATE region * answer * part
# RESI is DEVI, the residuals.
PRINT RESI
TABULATE region * answer
# Codes with decimals, a label of one, a frequency with fractions: one warning each per command.
FREQUENCY share
PRINT FREQ
TABULATE part
TABULATE region * part
