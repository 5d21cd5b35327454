# Makes the damaged and mislabelled fixtures from the good ones (run: Rscript make_bad_files.R).
#   truncated.sav         survey.sav cut off in the middle of its cases
#   truncated.dta         survey.dta cut off within its last value-label table
#   damaged.sav           survey.sav with the type of its first variable record overwritten
#   stata_named.sav       survey.dta under a name that says SPSS
#   text_named.por        survey.csv under a name that says SPSS portable file
#   unknown_encoding.sav  latin1.sav naming the encoding "X-UNKNOWN1" instead of "ISO-8859-1"
#   latin1_as_utf8.sav    latin1.sav claiming UTF-8 (code page 65001) while its texts are ISO-8859-1
bytes <- function(path) readBin(path, "raw", file.size(path))
int32 <- function(x) writeBin(as.integer(x), raw(), size = 4, endian = "little")
find <- function(hay, needle) {
  for (i in seq_len(length(hay) - length(needle) + 1)) {
    if (all(hay[i:(i + length(needle) - 1)] == needle)) return(i)
  }
  stop("pattern not found")
}

sav <- bytes("survey.sav")
cases <- find(sav, c(int32(999), int32(0))) + 8 # the first byte of the cases
writeBin(sav[1:(cases + 40)], "truncated.sav")

dta <- bytes("survey.dta")
writeBin(dta[1:(length(dta) - 20)], "truncated.dta")

damaged <- sav
damaged[177:180] <- int32(99) # the first variable record follows the 176-byte header
writeBin(damaged, "damaged.sav")

writeBin(bytes("survey.dta"), "stata_named.sav")
writeBin(bytes("survey.csv"), "text_named.por")

latin <- bytes("latin1.sav")
name <- charToRaw("ISO-8859-1")
at <- find(latin, c(int32(7), int32(20), int32(1), int32(length(name)), name))
unknown <- latin
unknown[(at + 16):(at + 15 + length(name))] <- charToRaw("X-UNKNOWN1")
writeBin(unknown, "unknown_encoding.sav")

utf8 <- charToRaw("UTF-8")
claimed <- c(latin[1:(at - 1)], int32(7), int32(20), int32(1), int32(length(utf8)), utf8,
             latin[(at + 16 + length(name)):length(latin)])
machine <- find(claimed, c(int32(7), int32(3), int32(4), int32(8)))
claimed[(machine + 16 + 28):(machine + 16 + 31)] <- int32(65001) # the character code, the 8th field
writeBin(claimed, "latin1_as_utf8.sav")
