# The survey design's bad input, each a clear message: a design variable missing for some cases (left out,
# and counted), a stratum of a single cluster, clusters not nested in strata, a design with a FREQUENCY
# variable, an unknown variable and a DESIGN without a variable. DESIGN OFF goes back to weights only.
# The named survey item of a one-way and of a four-way table: a note each.
USE survey_design.csv
WEIGHT w
FORMAT 4
PRINT RSCH
DESIGN STRATA stratum_m CLUSTER psu
TABULATE sex * yes
DESIGN STRATA stratum CLUSTER psu1
TABULATE sex * yes
DESIGN STRATA sex CLUSTER psu
TABULATE sex * yes
DESIGN STRATA stratum CLUSTER psu
FREQUENCY layer
TABULATE sex * yes
FREQUENCY OFF
DESIGN CLUSTER nosuch
DESIGN STRATA
DESIGN SINGLE CENTRE
DESIGN OFF
TABULATE sex * yes
TABULATE sex
TABULATE sex * yes * a3 * b4
# A stratum and a cluster of labels longer than 12 letters are named by their labels in full.
USE survey_long_labels.csv
DESIGN STRATA stratum CLUSTER psu
TABULATE sex * yes
DESIGN STRATA district CLUSTER psu
TABULATE sex * yes
