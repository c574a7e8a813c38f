; The ending: the sunset picture, the last words, and the staff roll.
@TITLE 最終話　星灯りの岬
@LPSEFO 2000,0
@BG CG_SUNSET1,2
次の日の夕方。ぼくたちはもう一度、岬に来ていた。
今日は寄り道をしなかった。三人とも、なんとなく同じ景色が見たかったのだと思う。
@BG CG_SUNSET2,1500
; The gallery also learns of pictures the story never showed as a background:
; GRA_ENTRY marks one, SEENFLAG a range of the CG list (from the first name to the second).
@GRA_ENTRY BG_SEA
@SEENFLAG 1,CG_SUNSET1,CG_SUNSET2
; READFLAG marks lines as read (here the first ten of the first script), so skipping
; passes them on the next play.
@READFLAG 1,0,9
【灯】
@FACE FACE_AK_A,0
@CV AK_016
「ありがとう、$0。今日のこと、ずっと覚えてるから。」
【律】
@FACE FACE_RI_A,0
「……まあ、悪くない週末だったな。」
【灯】
@FACE FACE_AK_A,0
@CV AK_023
「律がほめた！　明日は雨かも！」
@FACE
夕日が沈むと、灯台に明かりがともった。
沖へ伸びる光の帯は、今日も変わらず、だれかの帰り道を照らしている。
@SEOFF 0
; The game is cleared: GAMECLR sets the global flag E999, and from then on a click speeds
; up the staff roll, the one below included. It also stops every sound and ends the page.
@GAMECLR
@MUSIC 1
; Staff roll: centre x, a line every 900 ms, lines 40 pixels high. Text lines become roll
; lines and BG shows roll pictures until ROLLMODE 0.
@ROLLMODE 1,640,900,40
@BG ROLL1
星灯りの岬

企画・シナリオ
　vesk 開発チーム

絵・音・映像
　demo_assets（自作の生成プログラム）

エンジン
　vesk
@BG ROLL2
出演
　灯
　律
　$0

遊んでくれて、ありがとう。
; Empty lines keep the roll going until the last words have risen out of sight.












@ROLLMODE 0
@MUSIC 0
@JMP STITLE
