#!/usr/bin/Rscript
# Reference values of the survey statistics (print items SVYN, RSCH, SVSE), computed by R's survey
# package. Run from the repository's top folder:  Rscript tests/reference/survey_reference.R
#
# Writes tests/data/survey_design.csv (the cases, drawn here with a fixed seed) and
# tests/data/survey_design_reference.json (the values), read by tests/unit/host/scale/survey_design_test.cpp.
# Needs r-base-core and r-cran-survey (tested with R 4.2.2 and survey 4.1-1) and r-cran-jsonlite.
#
# Where each value comes from, for the designs weights only (svydesign(ids = ~1, weights = ~w)),
# stratified (ids = ~1, strata = ~stratum), clustered (ids = ~psu), stratified-clustered
# (ids = ~psu, strata = ~stratum), the same with the cases of a missing stratum dropped (strata =
# ~stratum_m on those data) and with stratum 6 in one cluster under options(survey.lonely.psu = "adjust")
# (ids = ~psu1), each with weights = ~w:
# - Pearson F, its two degrees of freedom and p: svychisq(~row + col, design, statistic = "F")
#   ($statistic, $parameter, $p.value); the first-order chi-square and p: statistic = "Chisq", its
#   statistic divided by mean(diag(Delta)) = trace(Delta) / df with trace(Delta) = X^2 / F (X^2 the
#   Pearson statistic of svytable(..., Ntotal = cases)), p from $p.value.
# - The likelihood-ratio versions (svychisq has none): G^2 of the same rescaled svytable, divided by the
#   same trace(Delta) (F, on the same degrees of freedom, pf) and by trace(Delta) / df (chi-square, pchisq).
# - Row (column) proportions and their standard errors: svyby(~col, ~row, design, svymean) with both
#   made factors (and the two swapped), coef and SE.
# - The Kish effective base sum(w)^2 / sum(w^2) and the design effect n sum(w^2) / sum(w)^2, by sum().
# The three-way table is tested per layer on subset(design, layer == l); layer 3 has no case in row 3
# (an empty row, left out of the tests as svychisq leaves it out).
suppressMessages(library(survey))
library(jsonlite)

set.seed(20270101)
n <- 600
stratum <- rep(1:6, each = 100)
psu <- (stratum - 1) * 5 + sample(1:5, n, replace = TRUE)
psu_effect <- rnorm(30)[psu]
w <- round(exp(rnorm(n, 0, 0.6)) * 10, 3)
sex <- 1 + (runif(n) < plogis(0.3 * psu_effect))
yes <- 1 + (runif(n) < plogis(0.2 + 0.4 * (sex - 1) + 0.3 * psu_effect))
a3 <- sample(1:3, n, replace = TRUE)
b4 <- pmin(4, pmax(1, round(1 + 0.4 * a3 + 0.5 * psu_effect + rnorm(n))))
region <- sample(1:5, n, replace = TRUE, prob = c(0.3, 0.25, 0.2, 0.15, 0.1))
answer <- pmin(5, pmax(1, round(region * 0.3 + 1.5 + 0.7 * psu_effect + rnorm(n, 0, 1.2))))
layer <- sample(1:3, n, replace = TRUE)
a3[layer == 3 & a3 == 3] <- 1 # the empty row of layer 3
# psu1: stratum 6 in a single cluster (26); stratum_m: the stratum, missing for 17 cases.
psu1 <- ifelse(stratum == 6, 26, psu)
stratum_m <- ifelse(seq_len(n) %in% sample(seq_len(n), 17), NA, stratum)
d <- data.frame(stratum, psu, w, sex, yes, a3, b4, region, answer, layer, psu1, stratum_m)
write.csv(d, "tests/data/survey_design.csv", row.names = FALSE, quote = FALSE, na = "")

designs <- list(
  weights = svydesign(ids = ~1, weights = ~w, data = d),
  strata = svydesign(ids = ~1, strata = ~stratum, weights = ~w, data = d),
  clusters = svydesign(ids = ~psu, weights = ~w, data = d),
  both = svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = d),
  missing = svydesign(ids = ~psu, strata = ~stratum_m, weights = ~w, data = d[!is.na(d$stratum_m), ]),
  single = svydesign(ids = ~psu1, strata = ~stratum, weights = ~w, data = d))

one_table <- function(des, rows, cols) {
  f <- as.formula(paste("~", rows, "+", cols))
  cases <- nrow(des$variables)
  rf <- svychisq(f, des, statistic = "F")
  rc <- svychisq(f, des, statistic = "Chisq")
  tab <- svytable(f, des, Ntotal = cases)
  tab <- tab[rowSums(tab) > 0, colSums(tab) > 0, drop = FALSE]
  e <- outer(rowSums(tab), colSums(tab)) / sum(tab)
  x2 <- sum((tab - e)^2 / e)
  g2 <- 2 * sum(ifelse(tab > 0, tab * log(tab / e), 0))
  df <- (nrow(tab) - 1) * (ncol(tab) - 1)
  trace <- x2 / as.numeric(rf$statistic)
  ndf <- as.numeric(rf$parameter[1])
  ddf <- as.numeric(rf$parameter[2])
  stopifnot(abs(as.numeric(rc$statistic) - x2) < 1e-9 * x2)
  shares <- function(by, of) {
    des$variables$of_factor <- factor(des$variables[[of]])
    des$variables$by_factor <- factor(des$variables[[by]])
    s <- svyby(~of_factor, ~by_factor, des, svymean)
    g <- nrow(s) # coef and SE run over the groups fastest, then the levels
    list(by = as.numeric(s[[1]]), levels = sort(unique(des$variables[[of]])),
         p = matrix(as.numeric(coef(s)), nrow = g), se = matrix(as.numeric(unlist(SE(s))), nrow = g))
  }
  ww <- weights(des)
  list(cases = cases, total = sum(ww), base = sum(ww)^2 / sum(ww^2), deff = cases * sum(ww^2) / sum(ww)^2,
       pearson_f = as.numeric(rf$statistic), ndf = ndf, ddf = ddf, pearson_f_p = rf$p.value,
       pearson_chisq = x2 / (trace / df), df = df, pearson_chisq_p = rc$p.value,
       lr_f = g2 / trace, lr_f_p = pf(g2 / trace, ndf, ddf, lower.tail = FALSE),
       lr_chisq = g2 / (trace / df), lr_chisq_p = pchisq(g2 / (trace / df), df, lower.tail = FALSE),
       row_shares = shares(rows, cols), column_shares = shares(cols, rows))
}

tables <- list(c("sex", "yes"), c("a3", "b4"), c("region", "answer"))
out <- list()
for (name in names(designs)) {
  des <- designs[[name]]
  # The single cluster of stratum 6 centred on the grand mean (korva's DESIGN ... SINGLE CENTRE).
  options(survey.lonely.psu = if (name == "single") "adjust" else "fail")
  entry <- list()
  for (t in tables) {
    entry[[paste(t, collapse = "_")]] <- one_table(des, t[1], t[2])
  }
  for (l in 1:3) {
    entry[[paste0("layer", l, "_a3_b4")]] <- one_table(subset(des, layer == l), "a3", "b4")
  }
  out[[name]] <- entry
}
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = TRUE),
           "tests/data/survey_design_reference.json")
