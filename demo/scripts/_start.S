; The engine runs this script first. The title music starts on the very first frame,
; then the title script takes over (a jump in the chained form).
@MUSIC 1
@DBG_MODE 0
@CHAIN STITLE
