#pragma once
// The Lua side of `velmor-player test`: busted (the Debian lua-busted package) run inside the
// application, found through package.path as busted's own command finds it. os.exit is turned
// into an error for the run, so that busted's end of run comes back to the player, which shuts
// the application down as usual; a spec's own os.exit ends the run with the report written.
// Before the specs run, standard output is left to the report (a spec's io.write and print go
// to standard error, and into its JUnit test case's system-out), the run's stops skip the rest of the suite, and with a limit the specs run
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
-- The JUnit report holds only what XML can: control characters and broken UTF-8 in any of its
-- texts (a failure's message, a test's name, what a case printed) become "?".
local function xmlText(s)
  s = tostring(s):gsub("[%z\1-\8\11\12\14-\31]", "?")
  if not s:find("[\128-\255]") then return s end
  local out, i = {}, 1
  while i <= #s do
    local b = s:byte(i)
    local len = b < 0x80 and 1 or b >= 0xC2 and b <= 0xDF and 2 or b >= 0xE0 and b <= 0xEF and 3
      or b >= 0xF0 and b <= 0xF4 and 4 or 0
    local ok = len > 0
    if len > 1 then
      local second = s:byte(i + 1) or 0
      local lo, hi = 0x80, 0xBF -- no overlong form, surrogate or code point past U+10FFFF
      if b == 0xE0 then lo = 0xA0 elseif b == 0xED then hi = 0x9F elseif b == 0xF0 then lo = 0x90 elseif b == 0xF4 then hi = 0x8F end
      ok = second >= lo and second <= hi
      for k = 2, len - 1 do
        local c = s:byte(i + k) or 0
        ok = ok and c >= 0x80 and c <= 0xBF
      end
      if ok and b == 0xEF and second == 0xBF and s:byte(i + 2) >= 0xBE then ok = false end -- U+FFFE, U+FFFF
    end
    out[#out + 1] = ok and s:sub(i, i + len - 1) or "?"
    i = i + (ok and len or 1)
  end
  return table.concat(out)
end
local xml = require("pl.xml")
local newNode, lastCase = xml.new, nil
xml.new = function(tag, attrs)
  if type(attrs) == "table" then
    for k, v in pairs(attrs) do if type(v) == "string" then attrs[k] = xmlText(v) end end
  end
  local node = newNode(tag, attrs)
  if tag == "testcase" then lastCase = node end -- the JUnit report's node of the case starting
  return node
end
local Doc = getmetatable(xml.new("velmor"))
local addText = Doc.text
Doc.text = function(self, text) return addText(self, xmlText(text)) end

-- What a case prints (print, io.write) also goes into its JUnit test case as system-out.
local kMaxCaseOutput = 1024 * 1024
local caseOutput, caseNode, caseBytes
local function keepOutput(text)
  if not caseOutput then return end
  caseBytes = caseBytes + #text
  if caseBytes <= kMaxCaseOutput then caseOutput[#caseOutput + 1] = text end
end
local function startCase()
  caseNode, lastCase = lastCase, nil
  caseOutput, caseBytes = caseNode and {} or nil, 0
end
local function endCase()
  if caseOutput and caseOutput[1] then
    local more = caseBytes - kMaxCaseOutput
    if more > 0 then caseOutput[#caseOutput + 1] = "\n[" .. more .. " more bytes]\n" end
    caseNode:addtag("system-out"):text(table.concat(caseOutput)):up()
  end
  caseOutput, caseNode = nil, nil
end
local function printing(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, "\t") .. "\n"
end

local execute = require("busted.execute")
package.loaded["busted.execute"] = function(busted)
  local run = execute(busted)
  local function stopAll()
    if VelmorTest.Stopping() then busted.skipAll = true end
    return nil, true
  end
  busted.subscribe({ "test", "start" }, function() startCase() VelmorTest.CaseStarted() return nil, true end)
  busted.subscribe({ "test", "end" }, function() endCase() VelmorTest.CaseEnded() return stopAll() end)
  busted.subscribe({ "error" }, stopAll)
  busted.subscribe({ "failure" }, stopAll)
  return function(...)
    local stdout, write, print0 = io.stdout, io.write, print
    io.stdout = io.stderr
    io.write = function(...)
      local file, why = io.stderr:write(...)
      if caseOutput then for i = 1, select("#", ...) do keepOutput(tostring((select(i, ...)))) end end
      return file, why
    end
    print = function(...)
      if caseOutput then keepOutput(printing(...)) end
      return print0(...)
    end
    running = true
    run(...)
    running = false
    io.stdout, io.write, print = stdout, write, print0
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
