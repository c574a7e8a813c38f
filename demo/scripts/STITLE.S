; The title screen. The panel "back to the title" of the system menu also jumps here.
; Saving is off (S1 = 0) and the menus are locked while the title shows.
!S1=0
@TW_SET 0
@CLRS 0
@BG TITLE_BG,2
:MENU
; The title music, started again whenever the menu comes back: a gallery view without
; MUSIC stops it and the music room plays other pieces. The piece already playing goes on.
@MUSIC 1
@SAVECTRL 3
; The click map TITLE of _MAP: one region per item below, in the same order.
@CLICKMAP TITLE
{
<‚Í‚¶‚ß‚©‚ç
@GO NEWGAME
<‚Â‚Ã‚«‚©‚ç
; LOAD 0 opens the load screen; when the player leaves it, the title goes on.
@LOAD 0
@GO MENU
<ƒMƒƒƒ‰ƒŠ[
@GO GALLERY
<Ý’è
@CONFIG
@GO MENU
<‚¨‚í‚é
@EXITGAME
@GO MENU
}
@GO MENU

:GALLERY
; View 1 of _view; its tabs lead to the other views. Closing the viewer comes back here.
@VIEWER 1
@BG TITLE_BG,2
@GO MENU

:NEWGAME
@GAMEINIT
@SAVECTRL 0
@MUSIC -30
@BG S000,2
; Name entry: the answer becomes name 1, written $0 in the texts.
@SETNAME ‚ ‚È‚½‚Ì–¼‘O‚ð“ü—Í‚µ‚Ä‚­‚¾‚³‚¢,0
; From here on the game may be saved.
!S1=1
@JMP SCENE1
