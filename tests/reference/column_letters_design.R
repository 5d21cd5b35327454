# Column letters under a survey design: each pair's difference over its design-based standard error.
# Prints the two-sided probabilities (and Bonferroni within the row) that tests/golden/print_letters_design
# checks the letters of, from R's survey package (Debian r-cran-survey): svyby(svymean, covmat = TRUE) of
# each row's indicator by column, the difference of two columns over sqrt(V_jj + V_kk - 2 V_jk).
# Run from the top of the worktree: Rscript tests/reference/column_letters_design.R
suppressMessages(library(survey))
d <- read.csv("tests/data/survey_design.csv")
des <- svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = d, nest = TRUE)
cols <- sort(unique(d$b4)); rows <- sort(unique(d$a3))
for (i in rows) {
  s <- svyby(as.formula(paste0("~I(a3 == ", i, ")")), ~b4, des, svymean, covmat = TRUE)
  est <- coef(s); V <- vcov(s)
  k <- length(cols); idx <- grep("TRUE", names(est))
  p <- c(); nm <- c()
  for (a in 1:(k-1)) for (b in (a+1):k) {
    ia <- idx[a]; ib <- idx[b]
    z <- (est[ia] - est[ib]) / sqrt(V[ia,ia] + V[ib,ib] - 2 * V[ia,ib])
    p <- c(p, 2 * pnorm(-abs(z))); nm <- c(nm, paste0(a, b, ifelse(z > 0, ">", "<")))
  }
  cat(i, ":", paste(nm, format(p, digits = 4), collapse = "  "), "\n")
  cat("   bonf:", paste(nm, format(p.adjust(p, "bonferroni"), digits = 4), collapse = "  "), "\n")
}
