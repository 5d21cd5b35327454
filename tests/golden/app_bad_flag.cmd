# args: --bogus
# A bad flag: one line on standard error, exit status 2, nothing run.
HELP
