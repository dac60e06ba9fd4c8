/*
 * Lets scripts read a bot's identity and time request-reply pairs, keeping open pairs by key in
 * the bot's state.
 */
#include "BotTable.h"

#include <chrono>

#include "LoadRecorder.h"
#include "platform/lua/Registry.h"

namespace velmor::player {

namespace {
// Seconds on a steady clock; only differences mean anything, and clock changes cannot distort
// them.
double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
} // namespace

void BindBotTable(platform::lua::LuaState& state, BotState& bot) {
    platform::lua::Registry r(state);
    r.Library("", "Bot")
        .StaticMethod("Index", [&bot] { return bot.index; })
        .StaticMethod("Count", [&bot] { return bot.count; })
        .StaticMethod("Tag", [&bot] { return bot.tag; })
        .StaticMethod("Begin", [&bot](const std::string& key) { bot.open[key] = WallNow(); })
        .StaticMethod("End", [&bot](const std::string& key) {
            auto it = bot.open.find(key);
            if (it == bot.open.end()) return;
            // Without a recorder the sample is dropped, yet the pair still counts.
            if (bot.recorder) bot.recorder->Pair(key, WallNow() - it->second);
            ++bot.pairs;
            bot.open.erase(it);
        });
}

} // namespace velmor::player
