/*
 * Stores command-line values straight through the target pointers callers registered, and builds
 * the help text from the same option records. Add and Positional make the records; Parse hands the
 * words to Take, which looks names up with Find and converts and stores with Assign. Check runs
 * after the last word, since required, needs and excludes depend on the final seen counts. Targets
 * are written while the words are read, so a line that fails later has already changed the earlier
 * ones. Nothing resets seen, so one object serves one Parse.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

namespace velmor::player {

namespace {

// from_chars stops at the first character it cannot use, so the ptr == end test is what rejects
// "12x". In that case out already holds 12: a false result does not mean out is untouched.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    if (text.empty() || text.front() == '+') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars reads "inf" and "nan" as valid floating-point text, so they need a test of their
    // own.
    if constexpr (std::is_floating_point_v<T>)
        if (ec == std::errc() && !std::isfinite(out)) return false;
    return ec == std::errc() && ptr == end;
}

bool IsFlag(const CommandLine::Option& o) { return std::holds_alternative<bool*>(o.target); }
bool IsList(const CommandLine::Option& o) { return std::holds_alternative<std::vector<std::string>*>(o.target); }
// True for string and flag targets too; the answer means something only for number options.
bool TakesWholeNumber(const CommandLine::Option& o) {
    return !std::holds_alternative<double*>(o.target);
}

// What a number option's value must be, for its message: "a whole number above 0".
std::string Expected(const CommandLine::Option& o) {
    std::string what = TakesWholeNumber(o) ? "a whole number" : "a number";
    if (o.positive) return what + " above 0";
    if (o.range) return what + " from " + std::to_string(o.range->first) + " to " + std::to_string(o.range->second);
    // This is the one unsigned target, so its lower bound of 0 comes from the type and is not in
    // the record.
    if (std::holds_alternative<std::optional<uint64_t>*>(o.target)) return what + " of 0 or more";
    return what;
}

std::string Line(std::string left, const std::string& help) {
    constexpr size_t kColumn = 30;
    left = "  " + left;
    // Text of up to 28 characters, indent included, is padded to column 30, which leaves at least
    // two spaces; from 29 on, the help starts on a new line. "  -h,--help" has 11 characters and
    // gets 19 spaces.
    left += left.size() + 1 < kColumn ? std::string(kColumn - left.size(), ' ') : "\n" + std::string(kColumn, ' ');
    return left + help + "\n";
}

std::string Shown(const CommandLine::Option& o) {
    std::string names;
    for (const auto& n : o.names) names += (names.empty() ? "" : ",") + n;
    if (!o.valueName.empty()) names += " " + o.valueName + (IsList(o) ? " ..." : "");
    return names;
}

std::string Notes(const CommandLine::Option& o) {
    std::string notes;
    if (o.required) notes += "; required";
    if (o.range) notes += "; " + std::to_string(o.range->first) + " to " + std::to_string(o.range->second);
    for (const auto& n : o.needs) notes += "; with " + n;
    for (const auto& n : o.excludes) notes += "; not with " + n;
    // The default is read through the target when the help is built, so it shows what the variable
    // holds at that moment.
    if (const auto* text = std::get_if<std::string*>(&o.target); text && !(*text)->empty() && !o.valueName.empty())
        notes += "; default " + **text;
    return notes;
}

} // namespace

// The last name in the list becomes the one Name() returns, so the long name has to come last. The
// returned reference survives later additions, because a deque does not move its elements when it
// grows at the end.
CommandLine::Option& CommandLine::Mode::Add(std::string_view names, Target target, std::string text) {
    Option& o = options.emplace_back();
    const size_t space = names.find(' ');
    if (space != std::string_view::npos) o.valueName = std::string(names.substr(space + 1));
    names = names.substr(0, space);
    // For "-o,--output" the commas are found at 2 and, by the min, at the end, 11; start goes 0,
    // 3, 12 and the loop ends. An empty list still gives one empty name, so Name() has a last
    // element to return.
    for (size_t start = 0; start <= names.size();) {
        const size_t comma = std::min(names.find(',', start), names.size());
        o.names.emplace_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    o.target = target;
    o.help = std::move(text);
    return o;
}

CommandLine::Option& CommandLine::Mode::Positional(std::string word, Target target, std::string text) {
    Option& o = positionals.emplace_back();
    // Copied here before the next line moves word away. Find does not search positionals, so this
    // name serves messages and not lookup.
    o.names = {word};
    o.valueName = std::move(word);
    o.target = target;
    o.help = std::move(text);
    return o;
}

// m_Program is initialised before the body runs, so program can still be moved there.
CommandLine::CommandLine(std::string program, std::string help) : m_Program(program) {
    m_Player.name = std::move(program);
    m_Player.help = std::move(help);
}

CommandLine::Mode& CommandLine::AddMode(std::string name, std::string help) {
    Mode& m = m_Modes.emplace_back();
    m.name = std::move(name);
    m.help = std::move(help);
    return m;
}

// The mode's options are searched first, so they hide a player option of the same name. Names must
// match in full; there are no abbreviations. A null mode leaves the player's options.
CommandLine::Option* CommandLine::Find(Mode* mode, std::string_view name) {
    for (Mode* m : {mode, &m_Player}) {
        if (!m) continue;
        for (Option& o : m->options)
            for (const auto& n : o.names)
                if (n == name) return &o;
    }
    return nullptr;
}

void CommandLine::Assign(Option& o, std::string_view text) {
    // Counted before the value is converted, so an option with a bad value still counts as seen.
    // Flags fall under the same rule: a repeated flag is an error.
    if (++o.seen > 1 && !IsList(o)) throw UsageError(o.Name() + " is given more than once");
    const auto bad = [&] { return UsageError(o.Name() + ": must be " + Expected(o) + ", not '" + std::string(text) + "'"); };
    const auto number = [&](auto& out) {
        if (!ParseNumber(text, out)) throw bad();
        if (o.positive && !(out > 0)) throw bad();
        // The bounds are int64_t while the target may be uint64_t. A plain comparison would turn a
        // bound of -1 into the largest uint64_t; std::cmp_less and std::cmp_greater compare the
        // true values.
        if constexpr (std::is_integral_v<std::remove_reference_t<decltype(out)>>)
            if (o.range && (std::cmp_less(out, o.range->first) || std::cmp_greater(out, o.range->second))) throw bad();
    };
    std::visit(
        [&](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                *target = true;
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
                *target = std::string(text);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                target->emplace_back(text);
            } else if constexpr (std::is_arithmetic_v<T>) {
                // Converts in place, so a value that parses but breaks a limit, such as 0 for a
                // Positive option, is in the target when the error is thrown.
                number(*target);
            } else {
                // Optional numbers go through a local, so a rejected value leaves the optional as
                // it was.
                typename T::value_type value{};
                number(value);
                *target = value;
            }
        },
        o.target);
}

CommandLine::Parsed CommandLine::Parse(const std::vector<std::string_view>& words) {
    Parsed parsed;
    Mode* mode = nullptr;
    size_t positional = 0;
    const auto isHelp = [](std::string_view word) { return word == "-h" || word == "--help"; };
    // Stops at the first help or version request, so the words after it are not read: "run --help"
    // gives the help of mode run, "--help run" the general one.
    for (size_t i = 0; i < words.size() && !parsed.help && !parsed.version; ++i) {
        try {
            Take(words, i, mode, positional, parsed);
        } catch (const UsageError&) {
            // Help asked for later on the line wins over a fault before it.
            if (std::find_if(words.begin() + long(i), words.end(), isHelp) == words.end()) throw;
            // When a value was rejected, i already points at that value. A number option followed
            // directly by --help therefore fails on "--help", finds it in this search and shows
            // the help.
            parsed.help = true;
        }
    }
    parsed.mode = mode;
    // Skipped for help and version, which must work without the required options.
    if (!parsed.help && !parsed.version) Check(mode);
    return parsed;
}

// The order of the tests decides what a word is: help or version, then an option, then the mode's
// name, then a positional. i, mode and positional belong to Parse and carry the state from one
// word to the next.
void CommandLine::Take(const std::vector<std::string_view>& words, size_t& i, Mode*& mode, size_t& positional,
                       Parsed& parsed) {
    const std::string_view word = words[i];
    if (word == "-h" || word == "--help") {
        parsed.help = true;
        return;
    }
    if (word == "--version") {
        parsed.version = true;
        return;
    }
    // A lone "-" is not an option and can fill a positional slot.
    if (word.size() > 1 && word.front() == '-') {
        // The first '=' splits the word, so "--set=a=1" gives the value "a=1". Short options are
        // not split: "-x=5" is looked up whole.
        const size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        Option* o = Find(mode, word.substr(0, equals));
        if (!o) throw UsageError("The following argument was not expected: " + std::string(word));
        if (IsFlag(*o)) {
            if (equals != std::string_view::npos) throw UsageError(o->Name() + " takes no value");
            Assign(*o, {});
        } else if (equals != std::string_view::npos) {
            Assign(*o, word.substr(equals + 1));
        } else if (i + 1 < words.size()) {
            // The next word is taken unseen, even with a leading '-', so a negative number can be
            // a value.
            Assign(*o, words[++i]);
        } else {
            throw UsageError(o->Name() + " needs a value (" + o->valueName + ")");
        }
        return;
    }
    // Once a mode is set, a later word equal to a mode's name is an ordinary positional.
    if (!mode) {
        for (Mode& m : m_Modes)
            if (m.name == word) mode = &m;
        if (mode) return;
    }
    if (!mode || positional >= mode->positionals.size())
        throw UsageError("The following argument was not expected: " + std::string(word));
    Option& slot = mode->positionals[positional];
    Assign(slot, word);
    // A list slot is never left, so a positional declared after it would get no words.
    if (!IsList(slot)) ++positional;
}

void CommandLine::Check(const Mode* mode) const {
    for (const Mode* m : {&m_Player, mode}) {
        if (!m) continue;
        for (const std::deque<Option>* list : {&m->positionals, &m->options})
            for (const Option& o : *list) {
                if (o.required && !o.seen) throw UsageError(o.Name() + " is required");
                if (!o.seen) continue;
                // Compares with Name(), so needs and excludes must hold an option's last name. A
                // name that matches nothing counts as not given: needs then fails and excludes has
                // no effect. Positionals are not searched.
                const auto given = [&](const std::string& name) {
                    for (const Mode* n : {&m_Player, mode})
                        if (n)
                            for (const Option& other : n->options)
                                if (other.Name() == name) return other.seen > 0;
                    return false;
                };
                for (const auto& other : o.needs)
                    if (!given(other)) throw UsageError(o.Name() + " requires " + other);
                // Declaring the exclusion on one of the two options is enough, since both must be
                // given for it to matter.
                for (const auto& other : o.excludes)
                    if (given(other)) throw UsageError(o.Name() + " excludes " + other);
            }
    }
}

std::string CommandLine::Help(const Mode* mode) const {
    std::string text;
    if (mode) {
        text = mode->help + "\nUsage: " + m_Program + " " + mode->name + " [OPTIONS]";
        // Brackets mark a positional that may be left out; an optional list FILE appears as
        // [FILE...].
        for (const Option& p : mode->positionals)
            text += " " + std::string(p.required ? "" : "[") + p.valueName + (IsList(p) ? "..." : "") + (p.required ? "" : "]");
        text += "\n";
        if (!mode->positionals.empty()) {
            text += "\nPositionals:\n";
            for (const Option& p : mode->positionals) text += Line(p.valueName, p.help + Notes(p));
        }
        text += "\nOptions of " + mode->name + ":\n";
        text += Line("-h,--help", "print this help and exit");
        for (const Option& o : mode->options)
            if (!o.hidden) text += Line(Shown(o), o.help + Notes(o));
        text += "\nOptions of " + m_Program + " (before or after the mode):\n";
    } else {
        text = m_Program + ": " + m_Player.help + "\nUsage: " + m_Program + " [OPTIONS] MODE [MODE OPTIONS] [-- ARGS...]\n";
        text += "\nModes:\n";
        for (const Mode& m : m_Modes) text += Line(m.name, m.help);
        text += "\nOptions (before or after the mode):\n";
        text += Line("-h,--help", "print this help (of a mode, after its name) and exit");
        text += Line("--version", "print the version and exit");
    }
    for (const Option& o : m_Player.options) text += Line(Shown(o), o.help + Notes(o));
    return text;
}

} // namespace velmor::player
