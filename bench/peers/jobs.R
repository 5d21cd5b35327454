# The benchmark jobs in R, as a statistician would write them: data.table::fread, then table() or
# xtabs() and chisq.test(). Prints every table cell by cell and its Pearson chi-square in the
# tab-separated form that check.py compares across tools.
#
#   Rscript jobs.R JOB FILE        (JOB: J0 start-up only, J1 .. J6)
args <- commandArgs(trailingOnly = TRUE)
job <- args[1]
file <- args[2]
suppressPackageStartupMessages(library(data.table))
if (job == "J0") quit(save = "no")

emit <- function(name, tab, chisq = TRUE) {
  cat("table\t", name, "\n", sep = "")
  d <- as.data.frame(tab, stringsAsFactors = FALSE)
  vals <- d[[ncol(d)]]
  keys <- do.call(paste, c(d[-ncol(d)], sep = "\t"))
  cat(sprintf("cell\t%s\t%.6f\n", keys, vals), sep = "")
  if (chisq) {
    t <- suppressWarnings(chisq.test(tab, correct = FALSE))
    cat(sprintf("chisq\t%.6f\t%d\n", t$statistic, as.integer(t$parameter)))
  }
}

dt <- fread(file)
if (job == "J1") {
  emit("region*answer", table(dt$region, dt$answer))
} else if (job == "J2") {
  emit("region*answer", xtabs(weight ~ region + answer, data = dt))
} else if (job == "J3") {
  for (v in c("sex", "age_group", "income_band", "answer")) {
    emit(paste0(v, "*region"), table(dt[[v]], dt$region))
  }
} else if (job == "J4") {
  tab <- table(dt$region, dt$answer, dt$wave)
  for (w in dimnames(tab)[[3]]) {
    emit(paste0("wave=", w, " region*answer"), tab[, , w])
  }
} else if (job == "J5") {
  emit("sex*age_group*answer", table(dt$sex, dt$age_group, dt$answer), chisq = FALSE)
} else if (job == "J6") {
  emit("city*region", table(dt$city, dt$region))
} else {
  stop("unknown job ", job)
}
