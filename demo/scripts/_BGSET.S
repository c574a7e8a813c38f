#RULE_BG2
; Composite backgrounds: "#NAME", the base picture, then parts with their x,y.
#SEA_BOAT
BG_SEA
PT_BOAT,260,400
#END
