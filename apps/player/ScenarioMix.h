#pragma once
// A swarm of several bot scripts by weight: `--mix login.lua=70,shop.lua=30` makes 70 of
// every 100 bots run login.lua and 30 shop.lua, interleaved (bot 1 login, bot 2 login,
// bot 3 shop, ...) so that any run of consecutive bots, a shard or the first bots of a ramp,
// holds the mix too.
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::player {

// A mix that does not parse (exit 2).
struct MixError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct Scenario {
    std::string script;
    long weight = 1;
};

// "a.lua=70,b.lua=30"; a script without "=W" weighs 1. Throws MixError.
std::vector<Scenario> ParseMix(const std::string& text);

// The scenario (an index into `mix`) of each of `bots` bots, in the order of their numbers
// (smooth weighted round-robin: every scenario gets its share within one bot at any point).
std::vector<int> AssignScenarios(const std::vector<Scenario>& mix, int bots);

} // namespace velmor::player
