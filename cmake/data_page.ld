/* Added to the linker's own script for the program built on musl: its
   writable part starts a memory page, so that its small variables and the
   C library's (.data, .bss, with the start-up tables before them) lie on one
   page instead of straddling two. See CMakeLists.txt. */
SECTIONS
{
  . = ALIGN(CONSTANT (MAXPAGESIZE));
}
INSERT BEFORE .tdata;

/* The line buffer right behind them, on the rest of that page. */
SECTIONS
{
  .lbss.line (NOLOAD) : { *(.lbss.line) }
}
INSERT BEFORE .lbss;
