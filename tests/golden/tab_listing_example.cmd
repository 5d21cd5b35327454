# The listing of a 2 x 2 table with cells 5, 0, 3, 2: three lines, with the labels of each cell.
USE tab_listing.csv
FREQUENCY n
LABEL answer 1 'yes' 2 'no'
LABEL mood 1 'calm' 2 'tense'
TABULATE answer * mood / LIST
PRINT LIST
TABULATE answer * mood
