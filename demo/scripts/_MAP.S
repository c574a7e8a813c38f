#RULE_MAP_OLD
; Click maps. ":NAME" opens a map; GRA names the picture and its lit copy; then one line per
; choice of the CLICKMAP block, in order: fade mark ("*" fades out slowly), left, top,
; right, bottom.
:TITLE
GRA:TITLE_MAP1,TITLE_MAP2
*,780,320,1100,372
*,780,384,1100,436
*,780,448,1100,500
*,780,512,1100,564
*,780,576,1100,628
