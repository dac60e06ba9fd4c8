#include "host/coverage/StatementCounters.h"

#include <fmt/format.h>

#include "host/coverage/LuaTokens.h"

namespace velmor::coverage {

namespace {

struct NotLua {};

// A recursive descent over the statements; records where counters go.
class CounterParser {
public:
    explicit CounterParser(const std::vector<Token>& tokens) : m_T(tokens) {}

    void Chunk() {
        Block();
        if (Cur().kind != TokenKind::End) throw NotLua{};
    }

    struct Insert {
        size_t offset;
        int slot;
    };
    std::vector<Insert> inserts;
    std::vector<int> slotLines;
    std::vector<CountedFunction> functions;

private:
    // Deeper than this, the source is one LuaJIT would not have compiled either.
    static constexpr int kMaxDepth = 1000;
    struct Nest {
        explicit Nest(int& depth) : d(depth) {
            if (++d > kMaxDepth) throw NotLua{};
        }
        ~Nest() { --d; }
        int& d;
    };

    const Token& Cur() const { return m_T[m_I]; }
    bool Is(std::string_view text) const { return Cur().kind != TokenKind::String && Cur().text == text; }
    void Skip() {
        if (Cur().kind == TokenKind::End) throw NotLua{};
        ++m_I;
    }
    void Expect(std::string_view text) {
        if (!Is(text)) throw NotLua{};
        ++m_I;
    }
    void Name() {
        if (Cur().kind != TokenKind::Name) throw NotLua{};
        ++m_I;
    }
    bool BlockEnds() const {
        return Cur().kind == TokenKind::End || Is("end") || Is("else") || Is("elseif") || Is("until");
    }

    int Counter(size_t offset, int line) {
        slotLines.push_back(line);
        inserts.push_back({offset, int(slotLines.size())});
        return int(slotLines.size());
    }

    void Block() {
        Nest nest(m_Depth);
        while (!BlockEnds()) {
            if (Is(";")) {
                ++m_I;
            } else if (Is("::")) { // a label: nothing runs there
                ++m_I;
                Name();
                Expect("::");
            } else {
                Counter(Cur().offset, Cur().line);
                Statement();
            }
        }
    }

    void Statement() {
        const Token& first = Cur();
        if (Is("if")) {
            Skip();
            Exp();
            Expect("then");
            Block();
            while (Is("elseif")) {
                Skip();
                Exp();
                Expect("then");
                Block();
            }
            if (Is("else")) {
                Skip();
                Block();
            }
            Expect("end");
        } else if (Is("while")) {
            Skip();
            Exp();
            Expect("do");
            Block();
            Expect("end");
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
            Expect("do");
            Block();
            Expect("end");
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
        } else if (Is("goto")) {
            Skip();
            Name();
        } else {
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
        const size_t index = functions.size();
        functions.push_back({line, 0, 0});
        functions[index].slot = Counter(afterParameters, entryLine);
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
        const Token& t = Cur();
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

    const std::vector<Token>& m_T;
    size_t m_I = 0;
    int m_Depth = 0;
};

} // namespace

std::optional<CounterPlan> InsertCounters(std::string_view source, std::string_view prelude) {
    const auto tokens = LexLua(source);
    if (!tokens) return std::nullopt;
    CounterParser parser(*tokens);
    try {
        parser.Chunk();
    } catch (const NotLua&) {
        return std::nullopt;
    }
    CounterPlan plan;
    plan.text.reserve(source.size() + parser.inserts.size() * 40 + prelude.size());
    size_t copied = 0;
    for (const auto& insert : parser.inserts) {
        plan.text.append(source.substr(copied, insert.offset - copied));
        copied = insert.offset;
        if (&insert == &parser.inserts.front()) plan.text.append(prelude);
        fmt::format_to(std::back_inserter(plan.text), "{0}[{1}]={0}[{1}]+1;", kCounterTable, insert.slot);
    }
    plan.text.append(source.substr(copied));
    plan.slotLines = std::move(parser.slotLines);
    plan.functions = std::move(parser.functions);
    return plan;
}

} // namespace velmor::coverage
