# args: ENV:KORVA_TEST_STOP_AT=10
# A stop request while the header row of the second display is built: FREQ is whole, PERC stops after
# its title, error 21 is reported, and neither the statistics nor anything else of the table follows.
USE print_smokers.csv
FREQUENCY n
PRINT FREQ PERC CHIS
TABULATE smoker * sex
