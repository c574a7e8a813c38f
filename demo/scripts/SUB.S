; Subroutines, reached by CALL and left by RETURN.
:LIGHTHOUSE_TALE
【律】
「知ってるか。あの灯台、百年前からあるんだって。」
【灯】
@FACE FACE_AK_A,0
@CV AK_011
「知ってるよ！　星灯りの話でしょ？」
@FACE
; LOOP repeats its block while the condition holds; BREAK-free here, a counter ends it.
!V30=0
@LOOP V30<3
{
!V30=V30+1
@SE SE_BELL
@SLEEP 300
}
鐘の音が三つ、港に響いた。
【律】
@FACE FACE_RI_B,0
「昔の灯台守は、嵐の夜も一晩中、火を絶やさなかったそうだ。」
【灯】
@FACE FACE_AK_A,0
@CV AK_020
「すごいよね。だれかが帰ってくるのを、ずっと待ってたんだ。」
@FACE
@RETURN
