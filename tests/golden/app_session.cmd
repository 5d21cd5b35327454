# A valid session: USE tells the short names of long column names; settings commands print nothing;
# labels (also of a string variable) and the weight reach the table: Lund 3+4+2+1 = 10 as "South",
# Bergen 1+2 = 3, Turku 5 (case 4 has no weight).
use 'app_people.csv'
LABEL sex 1 'Male' 2 'Female'
LABEL city 'Lund' 'South'
FREQUENCY id; FREQUENCY off
BY region; BY OFF
PRINT LONG; PRINT FREQ ROWP phi; PRINT DEFAULT
FORMAT 3; PAGE 125
WEIGHT household_members
PRINT FREQ
TABULATE city
