#pragma once
// The Lua side of `velmor-player test`: busted (the Debian lua-busted package) run inside the
// application. The host's module loader knows only the game's folders, so the system's Lua
// folders are added as a last searcher; os.exit is turned into an error for the run, so that
// busted's end of run comes back to the player, which shuts the application down as usual.
namespace velmor::player {

inline constexpr const char* kTestRunnerLua = R"lua(
local arguments = arg
for _, folder in ipairs({ "/usr/local/share/lua/5.1/", "/usr/share/lua/5.1/" }) do
  table.insert(package.loaders, function(name)
    local relative = name:gsub("%.", "/")
    for _, file in ipairs({ folder .. relative .. ".lua", folder .. relative .. "/init.lua" }) do
      local f = io.open(file, "r")
      if f then
        f:close()
        return assert(loadfile(file))
      end
    end
    return "\n\tno file '" .. folder .. relative .. ".lua'"
  end)
end
-- Called by the player once the application runs (the looper started), outside any frame.
function VelmorTestRunner()
local exit = os.exit
os.exit = function(code) error({ testRunExit = code }, 0) end
arg = { [0] = "velmor-player test" }
for i = 1, #arguments do arg[i] = arguments[i] end
local ok, err = pcall(require("busted.runner"), { standalone = false })
os.exit = exit
local code = 0
if not ok then
  if type(err) == "table" and err.testRunExit ~= nil then
    code = err.testRunExit
    if code == true then code = 0 elseif code == false then code = 1 end
  elseif err == nil then
    code = 1 -- busted ends a failed run with error()
  else
    io.stderr:write("velmor-player test: ", tostring(err), "\n")
    code = 1
  end
end
Engine.Quit(tonumber(code) ~= 0 and 1 or 0)
end
)lua";

} // namespace velmor::player
