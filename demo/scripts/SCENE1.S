; Scene 1: the cape in the morning.
; Shows: a '#' background of _BGSET with a timed crossfade, a loop sound fading in, the
; message window with name plate and face, voiced lines (every line of Akari has a voice),
; text tags, sprites of the SPR layout ('#' definitions of _SPRSET) with their motions.
@TITLE 第一話　朝の岬
:REC1
; The recollection of the gallery replays the scene from here.
!E10=1
@MUSIC 2
#WAVES_IN
; 1000 ms: a timed crossfade.
@BG #SEA_BOAT,1000
潮の匂いで目が覚めた。
窓の外では、今日も岬の灯台が白く光っている。
@SE SE_STEPS
【灯】
@FACE FACE_AK_A,0
@CV AK_001
「$0、おはよう！　もう起きてた？」
; A sprite fades in from the left; the script goes on when the motion has ended.
@SPR #AK01A,0
@IN_SPR 0,500,-160,0
【灯】
@CV AK_002
「今日は灯台まで行く約束でしょ。ほら、早く早く！」
@FACE
幼なじみの[C FB8]灯[C FFF]が、いつもの調子で手を振っている。
; Ruby goes before the characters it reads.
この町の人は、岬の灯台の光を[~ほしあかり]星灯りと呼ぶ。
@DICT 1
@IF V100=2 @GO NEWWORD
@GO AFTERWORD
:NEWWORD
[C 8DF]（用語集に「星灯り」が加わった。）
; DICT 0 opens the dictionary screen on the entry just added.
@DICT 0
; V200 = 1 shows quick button 11, the dictionary, from now on (and opens the third
; course of the course select).
!V200=1
:AFTERWORD
【灯】
@FACE FACE_AK_B,0
@CV AK_003
「ねえ、聞いてる？[W 600]……もう。」
; Another face of the same character: a new definition in the same slot.
@SPR #AK01C,0
@MOV_SPR 0,300,0,-20
@MOV_SPR 0,300,0,0
【灯】
@CV AK_004
「[S 4]ゆ、っ、く、り、話、す、と、こ、う。[S 0]……わかった？」
@FACE
; A second character joins: two sprites stand at the two-sprite positions.
@SE SE_BELL
@SPR #AK01B,#RI01B,2
【律】
@FACE FACE_RI_B,0
「朝から騒がしいな、二人とも。」
@FACE
クラス委員の[C 9CF]律[C FFF]だ。どうやら灯に呼ばれたらしい。
【律】
@FACE FACE_RI_B,0
「日曜の朝七時に電話をかけてくるのは、灯くらいだ。」
【灯】
@FACE FACE_AK_B,0
@CV AK_018
「だって、朝の灯台がいちばんきれいなんだもん。」
@FACE
; BRING sets a zoom step for each sprite in their zoom words (the second one closer).
@BRING 0,1
【灯】
@FACE FACE_AK_A,0
@CV AK_005
; "-" keeps the sprite of a slot; only the first one changes its face.
@SPR #AK01A,-,0
; UNTIL CV waits until the voice has ended.
「律も来るんだよ。三人で灯台に登るの！」
@UNTIL CV
【灯】
@CV AK_006
「……だめ？」
@FACE
@POS_SPR 1,900,0,0
【律】
@FACE FACE_RI_A,0
「……しかたないな。」
@FACE
@BRING FAST
@OUT_SPR 1,400,200,0
@CLRS 2
灯は満足そうに笑って、先に駆け出していった。
律はため息をひとつついて、そのあとを追う。
ぼくも上着をつかんで、二人の背中を追いかけた。
; A rule wipe through a mask picture of the archive.
@MASK MASK_SWIRL
@BG BG_ROOM,6
出かける前に、部屋の窓を閉める。[ATONCE]空はまだ青い。
; A capture-only change (transition 0), then a fade through another mask picture.
@BG S000,0
@MFADE 1200,MASK_BLINDS
#WAVES_OUT
@JMP SCENE2
