#include "host/coverage/LuaTokens.h"

#include <array>
#include <cstring>

namespace velmor::coverage {

namespace {

constexpr std::array<std::string_view, 22> kKeywords{"and",  "break", "do",     "else", "elseif", "end",   "false", "for",
                                                     "function", "goto", "if", "in",   "local",  "nil",   "not",   "or",
                                                     "repeat", "return", "then", "true", "until", "while"};

bool IsNameChar(unsigned char c) {
    const unsigned char lower = c | 0x20;
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z') || c == '_' || c >= 0x80;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view s) : m_S(s) {}

    std::optional<std::vector<Token>> Run() {
        SkipHeader();
        std::vector<Token> tokens;
        for (;;) {
            if (!SkipSpaceAndComments()) return std::nullopt;
            const size_t start = m_P;
            const int line = m_Line;
            if (m_P >= m_S.size()) {
                tokens.push_back({TokenKind::End, {}, start, line, line});
                return tokens;
            }
            TokenKind kind;
            if (!Next(kind)) return std::nullopt;
            std::string_view text = m_S.substr(start, m_P - start);
            if (kind == TokenKind::Name)
                for (auto k : kKeywords)
                    if (k == text) kind = TokenKind::Keyword;
            tokens.push_back({kind, text, start, line, m_Line});
        }
    }

private:
    unsigned char At(size_t i) const { return i < m_S.size() ? static_cast<unsigned char>(m_S[i]) : 0; }
    bool AtNewline() const { return At(m_P) == '\n' || At(m_P) == '\r'; }

    // "\n", "\r", "\r\n" and "\n\r" each end one line.
    void Newline() {
        const unsigned char c = At(m_P++);
        if (AtNewline() && At(m_P) != c) ++m_P;
        ++m_Line;
    }

    void SkipHeader() {
        if (m_S.substr(0, 3) == "\xef\xbb\xbf") m_P = 3;
        if (At(m_P) == '#') {
            while (m_P < m_S.size() && !AtNewline()) ++m_P;
            if (m_P < m_S.size()) Newline();
        }
    }

    bool SkipSpaceAndComments() {
        while (m_P < m_S.size()) {
            const unsigned char c = At(m_P);
            if (AtNewline()) Newline();
            else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') ++m_P;
            else if (c == '-' && At(m_P + 1) == '-') {
                m_P += 2;
                int level = 0;
                if (At(m_P) == '[' && LongOpening(level)) {
                    if (!LongBody(level)) return false;
                } else {
                    while (m_P < m_S.size() && !AtNewline()) ++m_P;
                }
            } else return true;
        }
        return true;
    }

    // At '[': whether "[", "=" * level, "[" follows; consumes it when so.
    bool LongOpening(int& level) {
        size_t q = m_P + 1;
        while (At(q) == '=') ++q;
        if (At(q) != '[') return false;
        level = int(q - m_P - 1);
        m_P = q + 1;
        return true;
    }

    // After a long opening: up to and past its matching closing bracket.
    bool LongBody(int level) {
        while (m_P < m_S.size()) {
            if (AtNewline()) {
                Newline();
                continue;
            }
            if (At(m_P) == ']') {
                size_t q = m_P + 1;
                while (At(q) == '=') ++q;
                if (At(q) == ']' && int(q - m_P - 1) == level) {
                    m_P = q + 1;
                    return true;
                }
            }
            ++m_P;
        }
        return false;
    }

    bool ShortString(unsigned char quote) {
        ++m_P;
        while (m_P < m_S.size()) {
            const unsigned char c = At(m_P);
            if (c == quote) {
                ++m_P;
                return true;
            }
            if (AtNewline()) return false;
            if (c != '\\') {
                ++m_P;
                continue;
            }
            ++m_P;
            if (AtNewline()) Newline();
            else if (At(m_P) == 'z') { // skips the white space that follows, new lines included
                ++m_P;
                while (m_P < m_S.size() && std::strchr(" \t\v\f\r\n", At(m_P)))
                    if (AtNewline()) Newline();
                    else ++m_P;
            } else if (m_P < m_S.size()) ++m_P;
        }
        return false;
    }

    void Number() {
        unsigned char previous = At(m_P);
        unsigned char exponent = 'e';
        if (previous == '0' && (At(m_P + 1) | 0x20) == 'x') exponent = 'p';
        ++m_P;
        for (;;) {
            const unsigned char c = At(m_P);
            const bool sign = (c == '-' || c == '+') && (previous | 0x20) == exponent;
            if (!(IsNameChar(c) || c == '.' || sign) || m_P >= m_S.size()) return;
            previous = c;
            ++m_P;
        }
    }

    bool Next(TokenKind& kind) {
        const unsigned char c = At(m_P);
        if (IsDigit(c) || (c == '.' && IsDigit(At(m_P + 1)))) {
            kind = TokenKind::Number;
            Number();
            return true;
        }
        if (IsNameChar(c)) {
            kind = TokenKind::Name;
            while (m_P < m_S.size() && IsNameChar(At(m_P))) ++m_P;
            return true;
        }
        if (c == '"' || c == '\'') {
            kind = TokenKind::String;
            return ShortString(c);
        }
        int level = 0;
        if (c == '[' && LongOpening(level)) {
            kind = TokenKind::String;
            return LongBody(level);
        }
        kind = TokenKind::Symbol;
        if (c == '[' && At(m_P + 1) == '=') return false; // "[=" without its second bracket
        for (std::string_view op : {"...", "..", "==", "~=", "<=", ">=", "::"})
            if (m_S.substr(m_P, op.size()) == op) {
                m_P += op.size();
                return true;
            }
        ++m_P;
        return true;
    }

    std::string_view m_S;
    size_t m_P = 0;
    int m_Line = 1;
};

} // namespace

std::optional<std::vector<Token>> LexLua(std::string_view source) { return Lexer(source).Run(); }

} // namespace velmor::coverage
