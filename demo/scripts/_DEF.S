; Global macros (none yet).
