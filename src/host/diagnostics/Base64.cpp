#include "host/diagnostics/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace velmor {
namespace {

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    // White space is dropped first (rarely present, so only then is the text copied).
    std::string compacted;
    if (std::any_of(text.begin(), text.end(), IsSpace)) {
        compacted.reserve(text.size());
        for (char c : text)
            if (!IsSpace(c)) compacted.push_back(c);
        text = compacted;
    }
    if (text.size() % 4 != 0) return std::nullopt;

    // EVP_DecodeBlock accepts some things we do not (inner padding, white space) and counts
    // padding as data, so validate here and trim its result by the padding we saw.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!IsAlphabet(text[i])) return std::nullopt;

    std::vector<uint8_t> out(text.size() / 4 * 3);
    if (text.empty()) return out;
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0 || static_cast<size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - padding);
    return out;
}

} // namespace velmor
