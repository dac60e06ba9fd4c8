#pragma once
// The player's command-line parser: options of the player, modes with their own options and
// positional words, and the help texts, all from one table. It is small on purpose: the
// player parses its line at every start, and a general parser's set-up cost about a quarter
// of a millisecond there.
//
// Grammar: `--name VALUE`, `--name=VALUE`, `-x VALUE`, flags without a value; the player's
// options go before or after the mode alike, a mode's own options only after its name.
// A list option takes one value per occurrence (`--set a=1 --set b=2`), so the words after
// it stay positional. A single-valued option given twice is an error.
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor::player {

// A bad command line; the message names the word at fault.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CommandLine {
public:
    using Target = std::variant<bool*, std::string*, std::optional<std::string>*, std::vector<std::string>*, int*,
                                std::optional<int>*, int64_t*, std::optional<uint64_t>*, double*>;

    struct Option {
        std::vector<std::string> names; // "-o", "--output"
        std::string valueName;          // empty for a flag
        std::string help;
        Target target;
        bool positive = false;                         // a number above 0
        std::optional<std::pair<int64_t, int64_t>> range; // a whole number in [first, second]
        bool required = false;
        bool hidden = false; // for the program's own use: not in the help
        std::vector<std::string> excludes, needs; // other options' long names
        int seen = 0;

        Option& Positive() { return positive = true, *this; }
        Option& Range(int64_t low, int64_t high) { return range.emplace(low, high), *this; }
        Option& Required() { return required = true, *this; }
        Option& Hidden() { return hidden = true, *this; }
        Option& Excludes(std::string other) { return excludes.push_back(std::move(other)), *this; }
        Option& Needs(std::string other) { return needs.push_back(std::move(other)), *this; }
        std::string Name() const { return names.back(); } // the long name, as messages show it
    };

    struct Mode {
        std::string name, help;
        std::deque<Option> options;
        std::deque<Option> positionals; // a list positional takes every word left
        // names: "-o,--output FORMAT" (the value's name after a space; none for a flag).
        Option& Add(std::string_view names, Target target, std::string text);
        Option& Positional(std::string word, Target target, std::string text);
    };

    // What the line asked for.
    struct Parsed {
        const Mode* mode = nullptr; // null: no mode named
        bool help = false;          // print Help(mode) and exit 0
        bool version = false;       // print the version and exit 0
    };

    explicit CommandLine(std::string program, std::string help);

    Option& Add(std::string_view names, Target target, std::string help) { return m_Player.Add(names, target, std::move(help)); }
    Mode& AddMode(std::string name, std::string help);

    // Parses the words after the program's name (without the script's words after "--").
    // Throws UsageError.
    Parsed Parse(const std::vector<std::string_view>& words);
    std::string Help(const Mode* mode) const;

private:
    // Takes the word at i (and its value, moving i past it).
    void Take(const std::vector<std::string_view>& words, size_t& i, Mode*& mode, size_t& positional, Parsed& parsed);
    Option* Find(Mode* mode, std::string_view name);
    void Assign(Option& option, std::string_view text);
    void Check(const Mode* mode) const;

    std::string m_Program;
    Mode m_Player; // the player's own options (its name is the program's)
    std::deque<Mode> m_Modes;
};

} // namespace velmor::player
