; Scene 2: the harbour town at dusk.
; Shows: the CHAR layout (sprites placed one by one, with opacity and zoom), scene objects
; with fades and moves, extra voices that overlap, loop sounds and their cross-fade, an
; overlay, a quake, built-in rule patterns, a CALL into a subroutine, and a choice whose
; answer is kept in a variable.
@TITLE 第二話　夕暮れの町
@MUSIC 3
@LPSEFI SE_WIND,1500,0
@BG BG_TOWN,14
坂の多い港町を、三人で歩く。
結局、灯台に着く前に日が傾いてしまった。
寄り道ばかりしていたのだから、当然だ。
; Objects: a gull moves across, a star fades in over the sprites.
@OBJ_SET 0,OBJ_GULL,-100,120
@OBJ_MOV 0,1500,1300,60
@OBJ_SET 1,OBJ_STAR,1100,80
@OBJ_OUT 1,0,1100,80
@OBJ_IN 1,800,1100,160
; OBJ sets the object words directly: object 1 at opacity 160.
!V20=1
!V21=1100
!V22=80
!V23=160
@OBJ V20,V21,V22,V23
@SE SE_GULL
夕焼けの空に、一番星が出ていた。
; Extra voices: the voices of the town, several at once.
@MULTI MOB_1
@MULTI MOB_2
@MULTI MOB_3
商店街のほうから、にぎやかな声が聞こえてくる。
; The CHAR layout: each sprite at its own x (centre) and y offset.
@CHAR 0,AK_CH,420,0
@CHAR 1,RI_CH,860,0
; Motions work in this layout too: Ritsu slides in from the right.
@IN_SPR 1,400,160,0
@TRANS_SPR 1,160
@ZOOM_SPR 0,110,0
@UPDATE 2
【灯】
@FACE FACE_AK_A,0
@CV AK_007
「夕方の町って、なんだか特別な感じがするよね。」
@TRANS_SPR 1,255
@ZOOM_SPR 0,0,0
【律】
@FACE FACE_RI_B,0
「毎日見てるだろう。」
【灯】
@FACE FACE_AK_B,0
@CV AK_019
「律はロマンがないなあ。ね、$0もそう思うでしょ？」
@FACE
ぼくは笑ってごまかした。どちらの味方をしても、あとが怖い。
【灯】
@CV AK_008
「毎日見てても、特別なの！」
@FACE
@OBJ_DEL 255
; Loop sounds: the wind cross-fades into the waves; slot 2 plays a second loop.
@LPSEXF SE_WAVES,2000
@SELOOP SE_WIND,2
; Ritsu begins the tale that the subroutine tells: his face for its first line.
@FACE FACE_RI_B,0
@CALL SUB:LIGHTHOUSE_TALE
@SEOFF 2
; A quake and a rain overlay over the sprites.
@OVR OVR_RAIN,1
@SE SE_THUNDER
@SHAKE 0,12,600
遠くで雷が鳴った。ぽつぽつと雨が落ちてくる。
@DEL_CHAR 1
@UPDATE 1
【灯】
@FACE FACE_AK_B,0
@CV AK_009
「わっ、雨！　どうしよう、$0。」
@FACE
; A choice. The answer goes into V10; the story reads it later.
どうしよう。
@SELECT
{
<灯台まで走る
!V10=1
<軒下で雨宿りする
!V10=2
}
; SWITCH takes the first item whose condition holds.
@SWITCH
{
<(V10=1)
@BGKEEP BG_TOWN,16
【灯】
@CV AK_010
「よーし、競争だよ！」
<(V10=2)
@MAKE_MASK 3
@BGKEEP BG_TOWN,8
【灯】
@CV AK_017
「じゃあ、ちょっとだけ休憩。」
}
@OVR OFF,2
@DEL_CHAR 255
; The first star, gone with the clouds (OBJ_DEL above), shows again.
@OBJ_SET 1,OBJ_STAR,1100,80
雨はすぐに止んだ。雲の切れ間から、一番星がまた顔を出した。
@OBJ_DEL 1
@SEOFF 0
@JMP SCENE3
