#pragma once
// The script table Bot, in exec and swarm runs alike: who this bot is, and marks of
// request-reply pairs whose latency the swarm's summary reports.
//   Bot.Index()  1-based number of the bot (1 outside a swarm)
//   Bot.Count()  bots in the run (1 outside a swarm)
//   Bot.Tag()    the bot's tag ("bot-7", or the --tag given)
//   Bot.Begin(key) / Bot.End(key)   wall time from Begin to End is one latency sample;
//                an End without its Begin is ignored, a second Begin restarts the pair
#include <cstdint>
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
    int64_t pairs = 0;                             // ended so far
};

// Registers the table Bot over `bot`, which must outlive the state.
void BindBotTable(platform::lua::LuaState& state, BotState& bot);

} // namespace velmor::player
