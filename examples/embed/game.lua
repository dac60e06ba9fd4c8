-- The game's side: fills the port's score board, one round a frame, then quits.
local board = Port.Game.Board()
local rounds = { {"alice", 30}, {"bob", 12}, {"alice", 5} }
coroutine.start(function()
  for _, round in ipairs(rounds) do
    coroutine.step()
    board:Add(round[1], round[2])
  end
  print(("the board holds %d points"):format(board.Total))
  Engine.Quit(0)
end)
