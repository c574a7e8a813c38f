; Global macros. This first line is never read.
#SKY	@BG BG_SKY,2
