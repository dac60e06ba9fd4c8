/*
 * Splits Lua source into tokens one at a time, as views into the caller's text, which must outlive
 * the lexer and its tokens. Next skips space and comments, notes the start, and lets Scan move m_P
 * past one token. The methods share m_P and m_Line, so a line break must go through Newline to
 * keep the lines right. At gives 0 past the end, which lets the methods look ahead without
 * checking the length. A false from SkipSpaceAndComments or Scan becomes nullopt from Next.
 */
#include "host/coverage/LuaTokens.h"

#include <array>
#include <cstring>

namespace velmor::coverage {

namespace {

// `goto` is not one: LuaJIT reads it as a statement only when a name follows.
constexpr std::array<std::string_view, 21> kKeywords{"and",    "break", "do",   "else",     "elseif", "end",   "false",
                                                     "for",    "function", "if", "in",     "local",  "nil",   "not",
                                                     "or",     "repeat", "return", "then", "true",   "until", "while"};

bool IsNameChar(unsigned char c) {
    // Setting bit 0x20 folds A-Z onto a-z. Bytes from 0x80 up count as name characters, so a UTF-8
    // name stays one token.
    const unsigned char lower = c | 0x20;
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z') || c == '_' || c >= 0x80;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

LuaLexer::LuaLexer(std::string_view source) : m_S(source) { SkipHeader(); }

// "\n", "\r", "\r\n" and "\n\r" each end one line.
void LuaLexer::Newline() {
    const unsigned char c = At(m_P++);
    // After \r a \n differs and is taken along; after \n another \n is the same and remains as the
    // next line's end.
    if (AtNewline() && At(m_P) != c) ++m_P;
    ++m_Line;
}

void LuaLexer::SkipHeader() {
    if (m_S.substr(0, 3) == "\xef\xbb\xbf") m_P = 3;
    if (At(m_P) == '#') {
        while (m_P < m_S.size() && !AtNewline()) ++m_P;
        if (m_P < m_S.size()) Newline();
    }
}

bool LuaLexer::SkipSpaceAndComments() {
    while (m_P < m_S.size()) {
        const unsigned char c = At(m_P);
        if (AtNewline()) Newline();
        else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') ++m_P;
        else if (c == '-' && At(m_P + 1) == '-') {
            m_P += 2;
            int level = 0;
            // LongOpening leaves m_P alone when it fails, so `--[ note` is read to the end of its
            // line.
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
bool LuaLexer::LongOpening(int& level) {
    size_t q = m_P + 1;
    while (At(q) == '=') ++q;
    if (At(q) != '[') return false;
    level = int(q - m_P - 1);
    m_P = q + 1;
    return true;
}

// After a long opening: up to and past its matching closing bracket.
bool LuaLexer::LongBody(int level) {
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
        // Moves on by one byte after a mismatch, since the second bracket may begin the real end:
        // in `]=]]` at level 0 the match starts at the third byte.
        ++m_P;
    }
    return false;
}

bool LuaLexer::ShortString(unsigned char quote) {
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
            // strchr also finds its string's closing zero, which At gives past the end; without
            // the length test the loop would not stop.
            while (m_P < m_S.size() && std::strchr(" \t\v\f\r\n", At(m_P)))
                if (AtNewline()) Newline();
                else ++m_P;
        } else if (m_P < m_S.size()) ++m_P;
    }
    return false;
}

void LuaLexer::Number() {
    unsigned char previous = At(m_P);
    unsigned char exponent = 'e';
    // In hex, e is a digit and p the exponent: `0xe-1` stops before the minus, while `3e-1` is one
    // number.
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

bool LuaLexer::Scan(TokenKind& kind) {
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
    // Longer operators come first, or `...` would be read as `..` and a dot.
    for (std::string_view op : {"...", "..", "==", "~=", "<=", ">=", "::"})
        if (m_S.substr(m_P, op.size()) == op) {
            m_P += op.size();
            return true;
        }
    ++m_P;
    return true;
}

std::optional<Token> LuaLexer::Next() {
    if (!SkipSpaceAndComments()) return std::nullopt;
    const size_t start = m_P;
    // Kept before Scan, which moves m_Line on inside a long string.
    const int line = m_Line;
    if (m_P >= m_S.size()) return Token{TokenKind::End, {}, start, line};
    TokenKind kind;
    if (!Scan(kind)) return std::nullopt;
    const std::string_view text = m_S.substr(start, m_P - start);
    if (kind == TokenKind::Name)
        for (auto k : kKeywords)
            if (k == text) kind = TokenKind::Keyword;
    return Token{kind, text, start, line};
}

} // namespace velmor::coverage
