# The command list, then the TABULATE syntax with the module's print options; a changed print level
# reloads the module, whose default items then follow the new level (SHORT: none; ALL: every item).
help
HELP TABULATE
PRINT SHORT; HELP tabulate
PRINT ALL; HELP TABULATE
