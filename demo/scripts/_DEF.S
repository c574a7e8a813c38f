; Global macros of the demo: every script may use them. (This first line is never read.)
; A line "#NAME<tab>value" defines a macro; its name is replaced by the value wherever it
; stands first in a line.
#WAVES_IN	@LPSEFI SE_WAVES,2000,1
#WAVES_OUT	@LPSEFO 1500,1
