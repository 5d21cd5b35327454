# Every command error of the application: one line each, naming the line; the session goes on.
LABEL sex 1 'Male'
FROBNICATE now
USE no_such_file.csv
USE app_people.csv
LABEL nosuchvar 1 'One'
LABEL sex 1
LABEL sex 1 'Male' 2 'Female; with a semicolon' 3 'unclosed
WEIGHT nosuchvar
WEIGHT city
BY
FORMAT 17
FORMAT two
# The ends of the range are no errors.
FORMAT 16
FORMAT 0
PAGE 90
PRINT FREQ ROWS
PRINT
OUTPUT tables.pdf
SAVE no_such_folder/out.csv
HELP FOO
Use
QUIT
FROBNICATE after quit is never read
