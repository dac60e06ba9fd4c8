#pragma once
// The tokens of a Lua chunk's source, as LuaJIT's lexer reads it: names and keywords,
// strings (short, with escapes, and long brackets), numbers (hex, exponents, LuaJIT's LL, ULL
// and i suffixes), operators; comments and white space are skipped. A leading UTF-8 byte
// order mark and a first line starting with '#' are skipped, as the loader does. Each token
// keeps its byte offset and line: enough to find where statements begin, not to evaluate.
#include <optional>
#include <string_view>

namespace velmor::coverage {

enum class TokenKind { Name, Keyword, String, Number, Symbol, End };

struct Token {
    TokenKind kind;
    std::string_view text; // the token as written (strings and numbers included)
    size_t offset;         // of its first byte in the source
    int line;              // where it starts
};

// Reads one token at a time (a chunk of generated data may hold millions).
class LuaLexer {
public:
    explicit LuaLexer(std::string_view source);
    // The next token; after the last, one of kind End (again on every call). nullopt when the
    // text does not lex (an unfinished string or comment, "[=" without its "["): such a
    // source is left as it is.
    std::optional<Token> Next();

private:
    unsigned char At(size_t i) const { return i < m_S.size() ? static_cast<unsigned char>(m_S[i]) : 0; }
    bool AtNewline() const { return At(m_P) == '\n' || At(m_P) == '\r'; }
    void Newline();
    void SkipHeader();
    bool SkipSpaceAndComments();
    bool LongOpening(int& level);
    bool LongBody(int level);
    bool ShortString(unsigned char quote);
    void Number();
    bool Scan(TokenKind& kind);

    std::string_view m_S;
    size_t m_P = 0;
    int m_Line = 1;
};

} // namespace velmor::coverage
