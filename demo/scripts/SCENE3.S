; Scene 3: the lighthouse at night.
; Shows: the scroll of a picture taller than the screen, the background zoom, a movie, the
; full-screen text layout and an alternative window picture, the course select and the map,
; branches on the earlier choice (IF / ELSE, CJMP), the window closed and opened.
@TITLE 第三話　夜の灯台
@MUSIC 4
@WIN_CLOSE 500
; SCROLL: picture, direction (0 = from the bottom up), speed (3 = 8 pixels a frame).
@SCROLL CG_TOWER,0,3
@WIN_OPEN 500
@IF V10=1
{
走ってきたせいで、息が切れている。
}
@ELSE
{
雨宿りのあと、ゆっくり坂を登ってきた。
}
灯台の扉は、なぜか開いていた。
; Where to look first: the course select (V204 = the course chosen, 1-3).
@MAP
@CJMP V204
{
<
<
岬の先を見に行った。風が強い。
@BREAK
<
町の灯りを見下ろした。
@BREAK
<
灯台の階段を見上げた。
@BREAK
}
; The map of the cape (mapctrl): click a place to read about it, EXIT to go on.
@MAP CAPE
; 17: a circle opening from the centre.
@BG BG_NIGHT,17
; Saves made from here on show this picture as their thumbnail instead of the screen.
@SAVE_THMB BG_NIGHT
:REC2
!E11=1
!E12=1
@LPSEFI SE_WAVES,1000,1
; The zoom is armed by BGZOOM with time 0 and starts with the next background.
@BGZOOM 1500,0,800,300
@BG BG_NIGHT,0
@UPDATE 1
【灯】
@FACE FACE_AK_A,0
@CV AK_012
「見て、$0。灯台の光が、海の上に道を作ってる。」
@BGZOOM 1000,1500,640,360
【灯】
@CV AK_013
「ずっと昔から、この光が船を家に帰してきたんだって。」
【灯】
@CV AK_021
「わたしね、小さいころ、この光がこわかったの。」
【灯】
@CV AK_022
「でも今は好き。迷っても、ここに帰ってこられる気がするから。」
@FACE
律は何も言わずに、海のほうを見ていた。
@BGZOOM 0,0,0,0
@BG BG_NIGHT,1
; A movie from the movie archive; the scene waits until it ends.
@ANIM BEAM
; Full-screen text: no window picture, the whole screen for the words. A line ending in
; a backslash gets no click wait of its own, so the lines gather on one page; "=" waits for
; a click and keeps the page, a lone backslash waits and ends it.
@TW_MODE 1
@BG S012,3
光はゆっくりと回り、岬を、町を、そして海を照らしていく。\
=
灯はしばらく黙ってそれを見ていた。\
=
律は手すりにもたれて、遠くの船の灯りを数えている。\
; CLICK waits for a click and keeps the page, like a "=" line.
@CLICK
ぼくは、この夜のことをきっと忘れないだろうと思った。\
\
@CLS
@TW_MODE 0
; An alternative window picture: name, window x,y, text x,y, width, height,
; name plate x,y, click-wait mark x,y.
@CHG_TW SYS_TW_ALT,140,60,60,30,880,120,20,-44,900,110
@BG BG_NIGHT,2
【灯】
@CV AK_014
「ねえ、また来年も、三人でここに来ようね。」
【律】
「来年は受験だぞ。」
【灯】
; Tags can play the voice and a sound effect from inside the text.
[CV AK_015]「それでも！[SE SE_BELL]」
; Back to the normal window; TW_SET 1 marks it shown.
@TW_MODE 0
@TW_SET 1
; Housekeeping between chapters. WATCH names a variable for a debugger (nothing in play);
; GAME and VSYNC give the frame back; MEMCLR frees the cached pictures; STOP ends skipping.
@WATCH 0,V10
@GAME
@VSYNC
@MEMCLR
@STOP
@JMP ENDING
