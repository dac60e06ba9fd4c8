#pragma once
// The tokens of a Lua chunk's source, as LuaJIT's lexer reads it: names and keywords,
// strings (short, with escapes, and long brackets), numbers (hex, exponents, LuaJIT's LL, ULL
// and i suffixes), operators; comments and white space are skipped. A leading UTF-8 byte
// order mark and a first line starting with '#' are skipped, as the loader does. Each token
// keeps its byte offset and line: enough to find where statements begin, not to evaluate.
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::coverage {

enum class TokenKind { Name, Keyword, String, Number, Symbol, End };

struct Token {
    TokenKind kind;
    std::string_view text; // the token as written (strings and numbers included)
    size_t offset;         // of its first byte in the source
    int line;              // where it starts
    int lastLine;          // where it ends (a long string may span lines)
};

// The tokens, ending with one of kind End; nullopt when the text does not lex (an unfinished
// string or comment, a stray character): such a source is left as it is.
std::optional<std::vector<Token>> LexLua(std::string_view source);

} // namespace velmor::coverage
