# The bench CSV written as SPSS and Stata files by R haven: an uncompressed and a compressed system file
# and a Stata 118 file, beside it. (The .zsav file is PSPP's: PSPP 1.6 stops with "ZLIB stream
# inconsistency" halfway through the .zsav files haven writes; see package_bench.sh.)
#
#   Rscript make_package_files.R DATA_DIR      (reads DATA_DIR/data.csv)
dir <- commandArgs(trailingOnly = TRUE)[1]
suppressPackageStartupMessages({
  library(data.table)
  library(haven)
})
d <- fread(file.path(dir, "data.csv"))
write_sav(d, file.path(dir, "data_none.sav"), compress = "none")
write_sav(d, file.path(dir, "data_byte.sav"), compress = "byte")
write_dta(d, file.path(dir, "data.dta"))
