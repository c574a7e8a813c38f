#RULE_SPR2
; Character sprites. Every body of a block is combined with every face, and each
; combination becomes one definition named prefix + body + face:
; #AK01A is Akari in her uniform, smiling. A layer line is a picture, then x,y.
PREFIX:AK,AK_
{
BODY:01,B01
BODY:02,B02
FACE:A,FA,120,110
FACE:B,FB,120,110
FACE:C,FC,120,110
}
PREFIX:RI,RI_
{
BODY:01,B01
BODY:02,B02
FACE:A,FA,120,110
FACE:B,FB,120,110
FACE:C,FC,120,110
}
#END
