/*
 * Rewrites Lua source so that it counts its own statements, loop passes and function calls.
 * CounterParser walks the grammar with one token of lookahead and records, instead of a tree, a
 * list of edits plus what each slot counts. InsertCounters then copies the source once from front
 * to back and applies the edits on the way. This works because edits are recorded in rising offset
 * order, and the inserted text holds no line break, so the line numbers stay as they were. Source
 * that does not parse yields no plan.
 */
#include "host/coverage/StatementCounters.h"

#include <algorithm>

#include <fmt/format.h>

#include "host/coverage/LuaTokens.h"

namespace velmor::coverage {

namespace {

// Thrown from anywhere in the descent and caught in InsertCounters; it carries no detail because
// the caller just learns that there is no plan.
struct NotLua {};

// A recursive descent over the statements; records where counters go.
class CounterParser {
public:
    CounterParser(std::string_view source, bool countElseif) : m_Lexer(source), m_CountElseif(countElseif) { Advance(); }

    void Chunk() {
        Block();
        if (Cur().kind != TokenKind::End) throw NotLua{};
    }

    // At `offset`, `erase` bytes make way for `before`, counter `slot` (0: none), `after`.
    struct Edit {
        size_t offset;
        size_t erase;
        int slot;
        std::string_view before, after;
        int repeat = 1; // `before` written this many times (the `end`s of converted elseifs)
    };
    std::vector<Edit> edits;
    // Slot n has its line at index n - 1; 0 means the slot stands for no line.
    std::vector<int> slotLines;
    std::vector<CountedFunction> functions;

private:
    // Deeper than this, the source is one LuaJIT would not have compiled either.
    static constexpr int kMaxDepth = 1000;
    // A chain of 40 elseifs is still counted, one of 41 is not.
    static constexpr size_t kMaxCountedElseifs = 40;
    // Bounds the recursion, and with it the use of the C++ stack. A table inside a table takes two
    // levels, one in Exp and one in Constructor.
    struct Nest {
        explicit Nest(int& depth) : d(depth) {
            if (++d > kMaxDepth) throw NotLua{};
        }
        ~Nest() { --d; }
        int& d;
    };

    const Token& Cur() const { return m_Cur; }
    void Advance() {
        // A token fetched by Peek must be used up first, as the lexer has already moved past it.
        m_Cur = m_Peeked ? *m_Peeked : Lex();
        m_Peeked.reset();
    }
    Token Lex() {
        auto next = m_Lexer.Next();
        if (!next) throw NotLua{};
        return *next;
    }
    const Token& Peek() {
        if (!m_Peeked) m_Peeked = Lex();
        return *m_Peeked;
    }
    bool Is(std::string_view text) const { return Cur().kind != TokenKind::String && Cur().text == text; }
    void Skip() {
        if (Cur().kind == TokenKind::End) throw NotLua{};
        Advance();
    }
    void Expect(std::string_view text) {
        if (!Is(text)) throw NotLua{};
        Advance();
    }
    void Name() {
        if (Cur().kind != TokenKind::Name) throw NotLua{};
        Advance();
    }
    bool BlockEnds() const {
        return Cur().kind == TokenKind::End || Is("end") || Is("else") || Is("elseif") || Is("until");
    }

    int Counter(size_t offset, int line) {
        slotLines.push_back(line);
        edits.push_back({offset, 0, int(slotLines.size()), {}, {}});
        return int(slotLines.size());
    }

    void Block() {
        Nest nest(m_Depth);
        while (!BlockEnds()) {
            if (Is(";")) {
                Skip();
            } else if (Is("::")) { // a label: nothing runs there
                Skip();
                Name();
                Expect("::");
            } else {
                // The counter stands before the statement: `return` stays last in its block, and a
                // statement that raises an error has already been counted.
                Counter(Cur().offset, Cur().line);
                Statement();
            }
        }
    }

    void Statement() {
        const Token first = Cur();
        if (Is("if")) {
            Skip();
            Exp();
            Expect("then");
            Block();
            // Each `elseif` counts its condition's line: it becomes `else <counter> if`, and the
            // statement's `end` gets one more `end` per elseif. A long chain (nested that deep,
            // past what LuaJIT compiles) keeps its elseifs uncounted.
            std::vector<size_t> elseifs;
            while (Is("elseif")) {
                if (m_CountElseif) {
                    slotLines.push_back(Cur().line);
                    elseifs.push_back(edits.size());
                    // For `if a then x() elseif b then y() end` the slots are 1 for the if, 2 for
                    // x(), 3 for the elseif and 4 for y(). The 6 bytes of `elseif` at offset 14
                    // give way to `else`, counter 3 and ` if`, and the final `end` becomes `end
                    // end`.
                    edits.push_back({Cur().offset, 6, int(slotLines.size()), "else ", " if"});
                }
                Skip();
                Exp();
                Expect("then");
                Block();
            }
            if (Is("else")) {
                Skip();
                Block();
            }
            if (elseifs.size() > kMaxCountedElseifs) {
                for (size_t e : elseifs) {
                    // The slots are emptied, not removed, since later counters already carry their
                    // numbers. The edits stay too, as they then insert nothing.
                    slotLines[edits[e].slot - 1] = 0;
                    edits[e] = {edits[e].offset, 0, 0, {}, {}};
                }
            } else if (!elseifs.empty()) {
                // Each converted elseif opened an `if` of its own, which needs its own `end`.
                edits.push_back({Cur().offset, 0, 0, "end ", {}, int(elseifs.size())});
            }
            Expect("end");
        } else if (Is("while")) {
            Skip();
            Exp();
            LoopBody(first.line);
        } else if (Is("do")) {
            Skip();
            Block();
            Expect("end");
        } else if (Is("for")) {
            Skip();
            Name();
            if (Is("=")) {
                Skip();
                ExpList();
            } else {
                while (Is(",")) {
                    Skip();
                    Name();
                }
                Expect("in");
                ExpList();
            }
            LoopBody(first.line);
        } else if (Is("repeat")) {
            Skip();
            Block();
            Expect("until");
            Exp();
        } else if (Is("function")) {
            Skip();
            Name();
            while (Is(".") || Is(":")) {
                Skip();
                Name();
            }
            Body(first.line);
        } else if (Is("local")) {
            Skip();
            if (Is("function")) {
                Skip();
                Name();
                Body(first.line);
                return;
            }
            Name();
            while (Is(",")) {
                Skip();
                Name();
            }
            if (Is("=")) {
                Skip();
                ExpList();
            }
        } else if (Is("return")) {
            Skip();
            if (!BlockEnds() && !Is(";")) ExpList();
        } else if (Is("break")) {
            Skip();
        } else if (Is("goto") && Peek().kind == TokenKind::Name) { // else `goto` is a variable's name
            Skip();
            Name();
        } else {
            // An assignment or a call. Both begin with the same kind of expression, and the token
            // after it tells them apart.
            SuffixedExp();
            if (Is("=") || Is(",")) {
                while (Is(",")) {
                    Skip();
                    SuffixedExp();
                }
                Expect("=");
                ExpList();
            }
        }
    }

    // `do` block `end` of a loop whose header is on `line`: the header counts each iteration.
    void LoopBody(int line) {
        const size_t afterDo = Cur().offset + 2;
        Expect("do");
        // The header's line then has two slots. For `for i = 1, 3 do` the statement's slot ends at
        // 1 and this one at 3, and ReadCounters takes the larger; with no passes the line still
        // shows 1.
        slotLines.push_back(line);
        edits.push_back({afterDo, 0, int(slotLines.size()), " ", {}});
        Block();
        Expect("end");
    }

    // Parameters and block of a function whose `function` keyword is on `line`.
    void Body(int line) {
        Expect("(");
        while (!Is(")")) {
            if (Is("...")) Skip();
            else Name();
            if (Is(",")) Skip();
            else break;
        }
        const size_t afterParameters = Cur().offset + 1;
        const int entryLine = Cur().line;
        Expect(")");
        // An index, not a reference: functions defined inside this body are added to the same
        // vector and may move its elements.
        const size_t index = functions.size();
        functions.push_back({line, 0, 0});
        functions[index].slot = Counter(afterParameters, entryLine);
        // Must come before Block, which adds further slots behind this one.
        slotLines.back() = 0; // a call counter, not a statement's
        Block();
        functions[index].lastLine = Cur().line;
        Expect("end");
    }

    void ExpList() {
        Exp();
        while (Is(",")) {
            Skip();
            Exp();
        }
    }

    bool AtBinaryOperator() const {
        if (Cur().kind == TokenKind::Keyword) return Is("and") || Is("or");
        if (Cur().kind != TokenKind::Symbol) return false;
        for (std::string_view op : {"+", "-", "*", "/", "%", "^", "..", "==", "~=", "<", "<=", ">", ">="})
            if (Cur().text == op) return true;
        return false;
    }

    // Reads operands and operators in one flat loop without precedence, as just the end of the
    // expression matters. `a + b * c` is three operands at one depth, so a long chain does not use
    // up kMaxDepth.
    void Exp() {
        Nest nest(m_Depth);
        for (;;) {
            while (Is("not") || Is("-") || Is("#")) Skip();
            SimpleExp();
            if (!AtBinaryOperator()) return;
            Skip();
        }
    }

    void SimpleExp() {
        const Token t = Cur();
        if (t.kind == TokenKind::Number || t.kind == TokenKind::String || Is("nil") || Is("true") || Is("false") ||
            Is("...")) {
            Skip();
        } else if (Is("{")) {
            Constructor();
        } else if (Is("function")) {
            Skip();
            Body(t.line);
        } else {
            SuffixedExp();
        }
    }

    void SuffixedExp() {
        if (Is("(")) {
            Skip();
            Exp();
            Expect(")");
        } else {
            Name();
        }
        // Takes suffixes for as long as they follow: `a.b[1]:c{}"x"` is a single expression.
        for (;;) {
            if (Is(".")) {
                Skip();
                Name();
            } else if (Is("[")) {
                Skip();
                Exp();
                Expect("]");
            } else if (Is(":")) {
                Skip();
                Name();
                Arguments();
            } else if (Is("(") || Is("{") || Cur().kind == TokenKind::String) {
                Arguments();
            } else {
                return;
            }
        }
    }

    void Arguments() {
        if (Cur().kind == TokenKind::String) {
            Skip();
        } else if (Is("{")) {
            Constructor();
        } else {
            Expect("(");
            if (!Is(")")) ExpList();
            Expect(")");
        }
    }

    void Constructor() {
        Nest nest(m_Depth);
        Expect("{");
        while (!Is("}")) {
            if (Is("[")) {
                Skip();
                Exp();
                Expect("]");
                Expect("=");
                Exp();
            } else {
                // AtBinaryOperator does not know `=`, so in `{x = 1}` Exp stops after x and the
                // value is read next.
                Exp(); // a name, or the value
                if (Is("=")) {
                    Skip();
                    Exp();
                }
            }
            if (Is(",") || Is(";")) Skip();
            else break;
        }
        Expect("}");
    }

    LuaLexer m_Lexer;
    const bool m_CountElseif;
    Token m_Cur{};
    std::optional<Token> m_Peeked;
    int m_Depth = 0;
};

} // namespace

std::optional<CounterPlan> InsertCounters(std::string_view source, std::string_view table, CounterReach reach,
                                          bool countElseif) {
    // Held in an optional because the constructor reads the first token and may throw too, while
    // the parser is still needed after the try block.
    std::optional<CounterParser> parser;
    try {
        parser.emplace(source, countElseif);
        parser->Chunk();
    } catch (const NotLua&) {
        return std::nullopt;
    }
    const bool upvalue = reach == CounterReach::Upvalue;
    // For counter table 7 this gives `local __velmor_cov=("").__velmor_cov[7];`, which functions
    // in the chunk then reach as an upvalue.
    const std::string prelude = upvalue ? fmt::format("local {}={};", kCounterTable, table) : std::string();
    CounterPlan plan;
    plan.text.reserve(source.size() + parser->edits.size() * (upvalue ? 40 : 80) + prelude.size());
    size_t copied = 0;
    for (const auto& edit : parser->edits) {
        // Offsets must not fall behind `copied`, or the subtraction would wrap. After an elseif at
        // 14, copying resumes at 20, behind its 6 bytes.
        plan.text.append(source.substr(copied, edit.offset - copied));
        copied = edit.offset + edit.erase;
        // A space keeps what comes in from running into the token before it (`x = 5(f)()` is
        // two statements: `5` and the counter must stay two tokens).
        if (edit.slot && edit.before.empty()) plan.text += ' ';
        // The first edit is the counter of the chunk's first statement, so the local is in place
        // before a counter uses it, and a `#` line at the top stays first.
        if (&edit == &parser->edits.front()) plan.text.append(prelude);
        for (int i = 0; i < edit.repeat; ++i) plan.text.append(edit.before);
        if (edit.slot && upvalue)
            fmt::format_to(std::back_inserter(plan.text), "{0}[{1}]={0}[{1}]+1;", kCounterTable, edit.slot);
        else if (edit.slot) // a block of its own: after `do`, `(` cannot continue the statement before
            fmt::format_to(std::back_inserter(plan.text), "do {1}[{0}]={1}[{0}]+1 end ", edit.slot, table);
        plan.text.append(edit.after);
    }
    plan.text.append(source.substr(copied));
    plan.slotLines = std::move(parser->slotLines);
    plan.functions = std::move(parser->functions);
    // True only when an elseif was really replaced, as those edits alone erase bytes; otherwise
    // LineCoverage::Rejected would retry with the same text.
    plan.countsElseif = countElseif && std::any_of(parser->edits.begin(), parser->edits.end(),
                                                   [](const auto& e) { return e.erase > 0; });
    return plan;
}

} // namespace velmor::coverage
