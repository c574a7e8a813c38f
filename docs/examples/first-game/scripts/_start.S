; The engine runs _start first.
; Saving, the backlog and the menus work only while S1 is 1; SAVECTRL also lets the
; window menu's save and load items follow it.
!S1=1
@SAVECTRL 0
#SKY
風の強い朝だった。
空はどこまでも青い。
@SELECT
{
<丘へ行く
!V10=1
<海へ行く
!V10=2
}
@IF V10=1 @GO HILL
海は静かだった。
@GO END
:HILL
丘の上から町が見えた。
:END
!F1=V10
