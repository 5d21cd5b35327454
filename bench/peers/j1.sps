* Job J1 in GNU PSPP: region by answer with the Pearson chi-square.
* Run with the data file as data.csv in the working directory.
GET DATA
  /TYPE=TXT
  /FILE='data.csv'
  /ARRANGEMENT=DELIMITED
  /DELIMITERS=','
  /FIRSTCASE=2
  /VARIABLES=id F8.0 region F2.0 sex F1.0 age_group F1.0 income_band F2.0 answer F1.0
             city A8 weight F4.2 wave F1.0.
CROSSTABS /TABLES=region BY answer /STATISTICS=CHISQ.
