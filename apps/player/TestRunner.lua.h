#pragma once
// The Lua side of `velmor-player test`: busted (the Debian lua-busted package) run inside the
// application, found through package.path as busted's own command finds it. os.exit is turned
// into an error for the run, so that busted's end of run comes back to the player, which shuts
// the application down as usual; a spec's own os.exit ends the run with the report written.
// Before the specs run, standard output is left to the report (a spec's io.write and print go
// to standard error), the run's stops skip the rest of the suite, and with a limit the specs run
// in the interpreter, where the stop hook reaches even a loop that never calls the host.
namespace velmor::player {

inline constexpr const char* kTestRunnerLua = R"lua(
-- Called by the player once the application runs (the looper started), outside any frame.
function VelmorTestRunner()
local exit = os.exit
local running = false -- the specs run: an os.exit now is a spec's
local specExit
os.exit = function(code)
  if not running then error({ testRunExit = code }, 0) end
  specExit = code == false and 1 or (code == true or code == nil) and 0 or tonumber(code) or 1
  VelmorTest.Stop("os.exit(" .. tostring(code) .. ") ended the test run", specExit)
end
local files = require("busted.modules.files.lua")
local load = files.load
files.load = function(busted, filename)
  local chunk, trace = load(busted, filename)
  if chunk and VelmorTest.Limited() then jit.off(chunk, true) end
  return chunk, trace
end
-- A JUnit report file (-Xoutput FILE) that cannot be written is refused before any spec runs:
-- busted would find out at the end and print the report on standard output instead.
local handlers = require("busted.modules.output_handler_loader")
package.loaded["busted.modules.output_handler_loader"] = function()
  local loadHandler = handlers()
  return function(busted, output, options)
    local file = output == "junit" and type(options.arguments) == "table" and options.arguments[1]
    if type(file) == "string" then
      local f, why = io.open(file, "ab")
      if not f then error({ reportError = "the report file cannot be written: " .. why }, 0) end
      f:close()
    end
    return loadHandler(busted, output, options)
  end
end
local execute = require("busted.execute")
package.loaded["busted.execute"] = function(busted)
  local run = execute(busted)
  local function stopAll()
    if VelmorTest.Stopping() then busted.skipAll = true end
    return nil, true
  end
  busted.subscribe({ "test", "start" }, function() VelmorTest.CaseStarted() return nil, true end)
  busted.subscribe({ "test", "end" }, function() VelmorTest.CaseEnded() return stopAll() end)
  busted.subscribe({ "error" }, stopAll)
  busted.subscribe({ "failure" }, stopAll)
  return function(...)
    local stdout, write = io.stdout, io.write
    io.stdout = io.stderr
    io.write = function(...) return io.stderr:write(...) end
    running = true
    run(...)
    running = false
    io.stdout, io.write = stdout, write
  end
end
local ok, err = pcall(require("busted.runner"), { standalone = false })
running = false
os.exit = exit
local code = 0
if not ok then
  if type(err) == "table" and err.reportError then
    io.stderr:write("velmor-player test: ", err.reportError, "\n")
    return 2
  elseif type(err) == "table" and err.testRunExit ~= nil then
    code = err.testRunExit
    if code == true then code = 0 elseif code == false then code = 1 end
  elseif err == nil then
    code = 1 -- busted ends a failed run with error()
  else
    io.stderr:write("velmor-player test: ", tostring(err), "\n")
    code = 1
  end
end
if specExit then return specExit end
return tonumber(code) ~= 0 and 1 or 0
end
)lua";

} // namespace velmor::player
