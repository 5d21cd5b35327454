# Reference values of the exact and Monte Carlo tests of R x C tables (host/kernel/exact), computed by R.
#
# Writes tests/unit/host/exact/exact_reference.inc, the initialisers read by exact_reference_test.cpp:
#   Rscript tests/reference/exact_rxc_reference.R > tests/unit/host/exact/exact_reference.inc
# Needs R (Debian: r-base-core); run with R 4.2.2.
#
# - fisher: fisher.test(x, workspace = 2e8)$p.value (the network algorithm of R's FEXACT), the
#   Fisher-Freeman-Halton p-value. Tables marked refused_by_default stop fisher.test with its default
#   workspace (FEXACT error 7 or 40).
# - pearson, likelihood: exact p-values of X^2 and G^2 over the tables with the observed margins,
#   enumerated one by one below (every table and its hypergeometric probability), for the smaller tables;
#   -1 where not enumerated. The same enumeration gives a second value of the Fisher-Freeman-Halton p
#   (tables with probability at most the observed one, relative tolerance 1e-7), checked here against
#   fisher.test.
# - The Monte Carlo reference: fisher.test(x, simulate.p.value = TRUE, B = 1e5) after set.seed(1).
tables <- list(
  list("two_by_two", 2, 2, c(3, 1, 1, 3)),
  list("two_by_three", 2, 3, c(3, 1, 4, 1, 5, 9)),
  list("two_by_three_apart", 2, 3, c(10, 2, 3, 3, 8, 12)),
  list("square_3x3", 3, 3, c(12, 5, 3, 4, 15, 6, 2, 7, 20)),
  list("sparse_diagonal_3x3", 3, 3, c(1, 0, 0, 0, 1, 0, 0, 0, 2)),
  list("three_by_four_with_zeros", 3, 4, c(10, 0, 5, 3, 0, 8, 2, 6, 4, 1, 0, 12)),
  list("refused_by_default_3x5", 3, 5, c(8, 3, 0, 2, 1, 4, 9, 5, 1, 0, 0, 2, 6, 7, 10)),
  list("zero_row_4x3", 4, 3, c(2, 3, 1, 0, 0, 0, 4, 1, 2, 1, 5, 3)),
  list("uniform_ties_3x3", 3, 3, c(2, 2, 2, 2, 2, 2, 2, 2, 2)),
  list("mirrored_ties_2x4", 2, 4, c(1, 2, 2, 1, 2, 1, 1, 2)),
  list("banded_4x4", 4, 4, c(5, 2, 1, 0, 2, 6, 2, 1, 1, 2, 7, 3, 0, 1, 2, 8)),
  list("sparse_4x5", 4, 5, c(3, 0, 1, 0, 0, 0, 2, 0, 1, 1, 1, 0, 0, 4, 0, 0, 1, 1, 0, 2)),
  list("five_by_five", 5, 5, c(4, 1, 0, 1, 0, 1, 3, 1, 0, 1, 0, 1, 5, 1, 0, 1, 0, 1, 4, 2, 0, 1, 0, 2, 3)),
  list("five_by_six", 5, 6, c(2, 1, 0, 1, 0, 1, 1, 2, 1, 0, 1, 0, 0, 1, 3, 1, 0, 1, 1, 0, 1, 2, 1, 0,
                              0, 1, 0, 1, 3, 2)),
  list("two_by_six_total_300", 2, 6, c(40, 30, 25, 20, 15, 10, 20, 25, 30, 35, 25, 25)),
  list("three_by_four_total_200", 3, 4, c(20, 15, 10, 25, 10, 20, 15, 15, 15, 10, 25, 20)),
  list("four_by_six", 4, 6, c(4, 2, 1, 3, 0, 2, 1, 3, 2, 0, 4, 1, 2, 1, 4, 2, 1, 3, 0, 2, 1, 3, 2, 4)),
  list("six_by_two", 6, 2, c(5, 1, 3, 4, 2, 6, 1, 7, 4, 2, 0, 5)),
  list("one_nonempty_row", 3, 3, c(0, 0, 0, 3, 4, 5, 0, 0, 0))
)

enumerate_tables <- function(r, cc, visit) {
  R <- length(r); C <- length(cc); x <- matrix(0, R, C)
  fill <- function(k, rr, cr) {
    if (k > (R - 1) * (C - 1)) {
      y <- x
      y[1:(R - 1), C] <- rr[1:(R - 1)]
      y[R, 1:(C - 1)] <- cr[1:(C - 1)]
      y[R, C] <- cr[C] - sum(rr[1:(R - 1)])
      if (y[R, C] >= 0) visit(y)
      return(invisible())
    }
    i <- (k - 1) %/% (C - 1) + 1; j <- (k - 1) %% (C - 1) + 1
    for (v in 0:min(rr[i], cr[j])) {
      x[i, j] <<- v
      fill(k + 1, replace(rr, i, rr[i] - v), replace(cr, j, cr[j] - v))
    }
  }
  fill(1, r, cc)
}

exact_by_enumeration <- function(x) {
  x <- x[rowSums(x) > 0, colSums(x) > 0, drop = FALSE]
  if (nrow(x) < 2 || ncol(x) < 2) return(c(1, 1, 1))
  r <- rowSums(x); cc <- colSums(x); n <- sum(x); e <- outer(r, cc) / n
  lp <- function(y) sum(lfactorial(r)) + sum(lfactorial(cc)) - lfactorial(n) - sum(lfactorial(y))
  x2 <- function(y) sum((y - e)^2 / e)
  g2 <- function(y) 2 * sum(ifelse(y > 0, y * log(y / e), 0))
  p0 <- exp(lp(x)); x0 <- x2(x); g0 <- g2(x); acc <- c(0, 0, 0)
  enumerate_tables(r, cc, function(y) {
    p <- exp(lp(y))
    acc <<- acc + p * c(p <= p0 * (1 + 1e-7), x2(y) >= x0 * (1 - 1e-7), g2(y) >= g0 * (1 - 1e-7))
  })
  acc
}

# A bound on the tables to enumerate: the product over the free cells of their ranges.
table_bound <- function(x) {
  x <- x[rowSums(x) > 0, colSums(x) > 0, drop = FALSE]
  if (nrow(x) < 2 || ncol(x) < 2) return(1)
  prod(sapply(seq_len((nrow(x) - 1) * (ncol(x) - 1)), function(k) {
    i <- (k - 1) %/% (ncol(x) - 1) + 1; j <- (k - 1) %% (ncol(x) - 1) + 1
    min(rowSums(x)[i], colSums(x)[j]) + 1
  }))
}

cat(paste0("// Written by tests/reference/exact_rxc_reference.R (R ", R.version$major, ".", R.version$minor,
           "); do not edit.\n"))
cat("// name, rows, columns, counts, Fisher-Freeman-Halton p (fisher.test), exact Pearson p, exact\n")
cat("// likelihood-ratio p (enumeration; -1 where not enumerated), whether fisher.test's default workspace\n")
cat("// refuses the table.\n")
for (t in tables) {
  x <- matrix(t[[4]], t[[2]], t[[3]], byrow = TRUE)
  fisher <- fisher.test(x, workspace = 2e8)$p.value
  refused <- inherits(try(fisher.test(x), silent = TRUE), "try-error")
  pl <- c(-1, -1)
  if (table_bound(x) < 1e6) {
    en <- exact_by_enumeration(x)
    stopifnot(abs(en[1] - fisher) <= 1e-9 * fisher)
    pl <- en[2:3]
  }
  cat(sprintf("{\"%s\", %d, %d, {%s}, %.17g, %.17g, %.17g, %s},\n", t[[1]], t[[2]], t[[3]],
              paste(t[[4]], collapse = ", "), fisher, pl[1], pl[2], if (refused) "true" else "false"))
}
set.seed(1)
mc_cells <- c(3, 1, 2, 0, 1, 2, 1, 3, 0, 2, 3, 1)
mc <- fisher.test(matrix(mc_cells, 3, 4, byrow = TRUE), simulate.p.value = TRUE, B = 1e5)$p.value
cat("// Monte Carlo: fisher.test(x, simulate.p.value = TRUE, B = 1e5) after set.seed(1).\n")
cat(sprintf("#define KORVA_EXACT_MONTE_CARLO_REFERENCE {\"monte_carlo_3x4\", 3, 4, {%s}, %.17g, -1, -1, false}\n",
            paste(mc_cells, collapse = ", "), mc))
