#RULE_VIEWER
; The gallery. VIEW_0 holds the tabs shared by every view (tab Mn opens view n); each view
; follows. A replay started from view 2 starts again when it ends, so the recollection list
; is view 3 and returns to the gallery.
:VIEW_0
{
M1:100,20,300,64
M3:320,20,520,64
M2:540,20,740,64
M4:760,20,960,64
}
; 1: CG gallery. An item line names its thumbnail, then its variants; a mark after a
; name tells how the full view shows it (Å™ pans up a tall picture); a '#' name is a
; composite of _BGSET.
:VIEW_1
{
TYPE:0
GRA:GAL_CG1,GAL_CG2
THM_SIZE:240,135
1:140,140
2:520,140
3:900,140
PLATE:GAL_LOCK
PER_NUM:GAL_NUM
PER_POS:1120,660
SABUN_TYPE:1
SABUN_POS:0,140
EXIT:1100,20,1240,64
SET:1
}
{
1:CGT_SUNSET,CG_SUNSET1,CG_SUNSET2
2:CGT_TOWER,CG_TOWERÅ™
3:CGT_SEA,#SEA_BOAT,BG_SEA
}
; 2: music room: one box per piece, BGM n for box n; PLAY plays the chosen piece (with
; streamed WADY music it stops a playing piece). No PAUSE button: PAUSE holds a streamed
; piece only and would do nothing to the Ogg music that `make demo` builds.
:VIEW_2
{
TYPE:3
GRA:GAL_MUS1,GAL_MUS2
THM_SIZE:600,70
1:240,140
2:240,230
3:240,320
4:240,410
PREV:240,560,360,610
PLAY:380,560,500,610
NEXT:520,560,640,610
EXIT:1100,20,1240,64
}
; 3: scene recollection: flag, script.label, caption, thumbnail.
:VIEW_3
{
TYPE:1
GRA:GAL_REC1,GAL_REC2
THM_SIZE:240,135
1:140,140
2:520,140
PLATE:GAL_LOCK
CAPTION:140,620
EXIT:1100,20,1240,64
SET:1
}
{
1:10,SCENE1.REC1,í©ÇÃñ¶Ç≈,RECT_01
2:11,SCENE3.REC2,ñÈÇÃìîë‰Ç≈,RECT_02
}
; 4: character viewer: backgrounds (label, picture), characters (name, and the start of
; their sprite definitions in _SPRSET),
; then one block per character with its bodies and faces (label, name part).
:VIEW_4
{
TYPE:4
GRA:ñ¶ÇÃí©,BG_SEA,ó[ïÈÇÍÇÃí¨,BG_TOWN,ñÈÇÃäC,BG_NIGHT
CHARA:ìî,#AK,ó•,#RI
CHR_PANEL:880,120
SEL_Y:170,60
SEL_X:895,940,1150,40
CHR_TXT_OFS:3
HIDE:900,560,1020,604
EXIT:1100,20,1240,64
SET:2
}
{
BODY:êßïû,01,éÑïû,02
FACE:èŒäÁ,A,ïÅí ,B,ì{ÇË,C
}
{
CONDITION:12
BODY:êßïû,01,éÑïû,02
FACE:èŒäÁ,A,ïÅí ,B,ì{ÇË,C
}
