-- The end-to-end socket check as a user runs it: velmor-player exec of this script, which
-- connects to the sender, asks it for a stream of N messages (id 1001: Int i, String "hello",
-- or a longer string filling VELMOR_BENCH_FRAME bytes) and counts the Network.OnSocket calls,
-- reading an int and a string from each.
--   VELMOR_BENCH_PORT=P VELMOR_BENCH_COUNT=N [VELMOR_BENCH_FRAME=F] velmor-player exec bench/socket_exec.lua
-- Prints one line: "velmor-player exec: N messages in S s: R msgs/s (checksum C), cpu T s" (T:
-- the process's CPU time over the stream).
local port = assert(tonumber(os.getenv("VELMOR_BENCH_PORT")), "VELMOR_BENCH_PORT expected")
local count = assert(tonumber(os.getenv("VELMOR_BENCH_COUNT")), "VELMOR_BENCH_COUNT expected")
local frame = tonumber(os.getenv("VELMOR_BENCH_FRAME")) or 15

-- Wall-clock seconds (the engine's clock is the fixed frame clock here).
local ffi = require("ffi")
ffi.cdef[[
struct velmor_bench_timespec { long tv_sec; long tv_nsec; };
int clock_gettime(int clock, struct velmor_bench_timespec* t);
]]
local ts = ffi.new("struct velmor_bench_timespec")
local function now(clock)
  ffi.C.clock_gettime(clock or 1, ts) -- CLOCK_MONOTONIC, or 2: CLOCK_PROCESS_CPUTIME_ID
  return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end

Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = port
local nm = Velmor.LuaHelper.GetNetManager()
local calls, checksum, started, cpu = 0, 0, 0, 0

Network = Network or {}
function Network.OnSocket(code, buffer)
  calls = calls + 1
  if code == 1001 then
    checksum = checksum + buffer:ReadInt() + #buffer:ReadString()
  elseif code == 101 then
    local ask = Velmor.ByteBuffer.New()
    ask:WriteShort(6)
    ask:WriteInt(count)
    ask:WriteShort(frame)
    started, cpu = now(), now(2)
    nm:SendMessage(ask)
  elseif code == 1002 then
    local elapsed, used = now() - started, now(2) - cpu
    local items = calls - 2 -- not 101 and this one
    assert(items == count, "expected " .. count .. " messages, got " .. items)
    io.stdout:write(string.format("velmor-player exec: %d messages in %.3f s: %.0f msgs/s (checksum %d), cpu %.6f s\n",
      items, elapsed, items / elapsed, checksum, used))
    Engine.Quit(0)
  else
    error("unexpected socket event " .. code)
  end
end
nm:SendConnect()
