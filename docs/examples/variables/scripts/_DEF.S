; No macros.
