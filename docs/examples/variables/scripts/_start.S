; The variable families and their rules; nothing is shown.
; V words keep 16 bits: 70000 is stored as 4464.
!V1=70000
; An F flag holds one bit: any value other than 0 sets it.
!F1=2
; E flags are global and set-only: 0 does not clear them.
!E5=1
!E5=0
; B bytes are read-only: this changes nothing.
!B10=7
; D, R and S words keep 32 bits.
!D1=70000
; No precedence: left to right, (2 + 3) * 4.
!V2=2+3*4
; A bracket offsets the target: V20[V3] is V23 when V3 is 3.
!V3=3
!V20[V3]=9
; A loop block runs while its condition holds.
@LOOP V4<5
{
!V4=V4+1
}
; An IF without a block guards the one line after it.
@IF V4=5 !V5=1
@IF V4=6
!V6=1
; ELSE after a block IF whose block was passed over.
@IF V4=6
{
!V7=1
}
@ELSE
{
!V7=2
}
