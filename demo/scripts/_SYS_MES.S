#RULE_ETC
; The engine's questions in this game's words (key, text).
CONFIRM_EXIT,ゲームを終わりますか？
CONFIRM_TITLE,タイトルに戻りますか？
CONFIRM_SAVED,セーブしました
