# J1 (region x answer, Pearson chi-square) from an SPSS or Stata file through R haven, as a statistician
# would write it: read_sav or read_dta, then table() and chisq.test().
#
#   Rscript package_j1.R FILE
file <- commandArgs(trailingOnly = TRUE)[1]
suppressPackageStartupMessages(library(haven))
d <- if (grepl("\\.dta$", file)) read_dta(file) else read_sav(file)
tab <- table(as.vector(d$region), as.vector(d$answer))
t <- suppressWarnings(chisq.test(tab, correct = FALSE))
cat(sprintf("chisq\t%.6f\t%d\n", t$statistic, as.integer(t$parameter)))
