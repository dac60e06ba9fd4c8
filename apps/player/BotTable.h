#pragma once
// The script table Bot, in exec and swarm runs alike: who this bot is, and marks of
// request-reply pairs whose latency the swarm's summary reports.
//   Bot.Index()  1-based number of the bot (1 outside a swarm)
//   Bot.Count()  bots in the run (1 outside a swarm)
//   Bot.Tag()    the bot's tag ("bot-7", or the --tag given)
//   Bot.Begin(key) / Bot.End(key)   wall time from Begin to End is one latency sample;
//                an End without its Begin is ignored, a second Begin restarts the pair
// In a swarm, os.exit(code) ends this bot only: it ends with that code (true or none: 0,
// false: 1; a code outside 0..255 fails it) at the end of the frame, whatever the caller
// does with the error that unwinds the script.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/lua/LuaState.h"

namespace velmor::player {

class LoadRecorder;

struct BotState {
    int index = 1;
    int count = 1;
    std::string tag;
    std::unordered_map<std::string, double> open; // key -> wall time of Begin
    LoadRecorder* recorder = nullptr;              // where pairs go (a swarm worker's); none: dropped
    // Swarm bots: os.exit ends the bot through this (the session asks its engine to quit).
    std::function<void(int code)> onExit;
    std::optional<int> exitCode; // set by os.exit
};

// Registers the table Bot over `bot`, which must outlive the state; with bot.onExit set,
// os.exit ends the bot instead of the process.
void BindBotTable(platform::lua::LuaState& state, BotState& bot);

// The code os.exit's argument stands for: none or true 0, false 1, a number itself; a code
// outside 0..255 is 1 (a failure, never a success taken modulo 256).
int ExitCodeOf(lua_State* L, int arg);

} // namespace velmor::player
