# The bench CSV written as SPSS and Stata files by R haven: an uncompressed and a compressed system file,
# a zlib-compressed one and a Stata 118 file, beside it.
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
write_sav(d, file.path(dir, "data.zsav"), compress = "zsav")
write_dta(d, file.path(dir, "data.dta"))
