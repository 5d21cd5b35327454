# Stacked cell contents (print item STAC): the contents asked for, one under the other in each cell of
# one table, in place of one table per content; the margins carry the row and column totals of each
# content (none for the residuals). A one-way table stacks its count and percent; a layer of a three-way
# table its count and percentages. Without STAC the same items print one table each (last command).
# Values as the tables of one content print them: educ x answer of PSPP's file, and a weighted table.
USE labelled/readable.sav
PRINT FREQ ROWP COLP PERC EXPE DEVI STAN STAC
TABULATE educ * answer
TABULATE sex
PRINT FREQ COLP STAC
TABULATE sex * educ * answer
WEIGHT weight
PRINT FREQ ROWP EXPE STAC
FORMAT 1
TABULATE sex * answer
PRINT FREQ ROWP EXPE
TABULATE sex * answer
# STAC without a content that applies: a note.
PRINT STAC CHIS
TABULATE sex * answer
