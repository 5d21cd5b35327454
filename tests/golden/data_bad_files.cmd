# A file that cannot be read is one error line naming it; the data file in use before stays in use.
USE labelled/survey.sav
USE labelled/truncated.sav
USE labelled/truncated.dta
USE labelled/damaged.sav
USE labelled/stata_named.sav
USE labelled/text_named.por
USE labelled/unknown_encoding.sav
USE labelled/latin1_as_utf8.sav
USE labelled/no_such_file.dta
TABULATE region
