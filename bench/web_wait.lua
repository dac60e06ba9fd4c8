-- One HTTP download and nothing else to do, for bench_web_wait: the run ends when the body is
-- in, saying whether it came whole, how many frames were stepped meanwhile and the process's
-- CPU and wall seconds from the start of the download to its callback (start-up left out).
--   velmor-player exec bench/web_wait.lua -- URL BYTES   (or: swarm --bots N ... -- URL BYTES)
local url = assert(arg[1], "the URL expected")
local bytes = assert(tonumber(arg[2]), "the body's length expected")

local ffi = require("ffi")
pcall(ffi.cdef, [[
struct velmor_bench_timespec { long tv_sec; long tv_nsec; };
int clock_gettime(int clock, struct velmor_bench_timespec* t);
]])
local ts = ffi.new("struct velmor_bench_timespec")
local function seconds(clock)
  ffi.C.clock_gettime(clock, ts)
  return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end
local MONOTONIC, PROCESS_CPU = 1, 2

local frame, wall, cpu = Engine.FrameCount(), seconds(MONOTONIC), seconds(PROCESS_CPU)
HttpDownloader.New():Download(url, Velmor.LuaHelper.GetGameManager(), function(d)
  local text = d.text or ""
  assert(d.IsDone and #text == bytes, "the body came short: " .. #text .. " of " .. bytes .. " bytes, " .. tostring(d.error))
  print(string.format("whole: %d bytes, frames %d, cpu %.6f, wall %.6f", #text, Engine.FrameCount() - frame,
    seconds(PROCESS_CPU) - cpu, seconds(MONOTONIC) - wall))
  Engine.Quit(0)
end)
