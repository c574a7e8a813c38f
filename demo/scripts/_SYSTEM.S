#RULE_ETC
; The settings screen's second page: per-character voice controls.
; FILTER_PAGE is the page switch; the geometry lines come before the characters.
FILTER_PAGE,80,620,250,668
FILTER_VOLUME,300,32,200,0
FILTER_TEST,100,32,540,0
FILTER_BUTTON,80,32,680,0,780,0
; FLTnn: voice-name prefix, x, y, default volume.
FLT00,AK,200,160,255
FLT01,RI,200,260,255
