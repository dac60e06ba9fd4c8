/*
 * Parses a weighted list of scripts and deals bots out to its entries in proportion.
 * AssignScenarios relies on what ParseMix guarantees: at least one entry and weights of 1 or more.
 */
#include "ScenarioMix.h"

#include <charconv>

namespace velmor::player {

namespace {
constexpr long kMaxWeight = 1000000;
}

std::vector<Scenario> ParseMix(const std::string& text) {
    const auto bad = [&](const std::string& why) { return MixError("--mix '" + text + "': " + why); };
    std::vector<Scenario> mix;
    size_t start = 0;
    // The "<=" gives an empty text or a trailing comma one more pass, where the empty part is
    // rejected.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        start = comma + 1;
        if (part.empty()) throw bad("an empty entry; write SCRIPT=WEIGHT,SCRIPT=WEIGHT");
        Scenario s;
        // Splits at the last "=", so "a=b.lua=3" is script "a=b.lua" with weight 3.
        const size_t equals = part.rfind('=');
        s.script = part.substr(0, equals);
        if (equals != std::string::npos) {
            const std::string w = part.substr(equals + 1);
            auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), s.weight);
            // Comparing end with the text's end refuses trailing characters such as "70x"; ec
            // catches overflow.
            if (w.empty() || ec != std::errc() || end != w.data() + w.size() || s.weight < 1 || s.weight > kMaxWeight)
                throw bad("the weight of '" + s.script + "' must be a whole number from 1 to " + std::to_string(kMaxWeight) + ", not '" + w + "'");
        }
        if (s.script.empty()) throw bad("an entry without a script");
        for (const auto& other : mix)
            if (other.script == s.script) throw bad("'" + s.script + "' is given twice");
        mix.push_back(std::move(s));
    }
    return mix;
}

std::vector<int> AssignScenarios(const std::vector<Scenario>& mix, int bots) {
    long total = 0;
    for (const auto& s : mix) total += s.weight;
    std::vector<long> current(mix.size(), 0);
    std::vector<int> out;
    out.reserve(static_cast<size_t>(std::max(bots, 0)));
    // Each bot adds every weight, then the winner pays the total, so the credits sum to zero
    // again. Weights 2 and 1 give picks 0, 1, 0, then repeat.
    for (int b = 0; b < bots; ++b) {
        size_t best = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            current[i] += mix[i].weight;
            // Strictly greater: a tie goes to the earlier entry.
            if (current[i] > current[best]) best = i;
        }
        current[best] -= total;
        out.push_back(static_cast<int>(best));
    }
    return out;
}

} // namespace velmor::player
