local me = Bot.Index()
local seen = me * 10
Engine.Quit(0)
