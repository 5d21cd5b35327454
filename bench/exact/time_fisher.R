# Times R's fisher.test on one table given on the command line ("R C count ..."): whether the default
# workspace takes it, then the seconds of one call with workspace = 2e8 (the mean of enough calls to
# last about 0.2 s). Prints "default_ok seconds p".
a <- as.numeric(commandArgs(trailingOnly = TRUE))
x <- matrix(a[-(1:2)], a[1], a[2], byrow = TRUE)
default_ok <- !inherits(try(fisher.test(x), silent = TRUE), "try-error")
one <- system.time(p <- fisher.test(x, workspace = 2e8)$p.value)[["elapsed"]]
reps <- if (one < 0.05) ceiling(0.2 / max(one, 1e-4)) else 1
if (reps > 1) {
  t0 <- proc.time()[["elapsed"]]
  for (k in seq_len(reps)) fisher.test(x, workspace = 2e8)
  one <- (proc.time()[["elapsed"]] - t0) / reps
}
cat(sprintf("%s %.6f %.10g\n", if (default_ok) "yes" else "no", one, p))
