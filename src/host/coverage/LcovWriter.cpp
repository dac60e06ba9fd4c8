/*
 * Turns collected line coverage into LCOV text and puts it on disk. FormatLcov appends one record
 * per counted file, rereading the source from disk to find the functions' names, and WriteLcov
 * saves the finished text. Since LineCoverage fills in its hits when the counters are read,
 * formatting belongs after Detach or the closing of the state. CheckCoveragePath can be called
 * beforehand to find out whether the target can be opened.
 */
#include "host/coverage/LcovWriter.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <stdexcept>

#include <fmt/format.h>

namespace velmor::coverage {

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines{""}; // lines count from 1
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return lines;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') lines.push_back(std::exchange(line, {}));
        else if (c != '\r') line += char(c);
    }
    lines.push_back(line);
    std::fclose(f);
    return lines;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':'; }

// The name a definition line gives its function, or empty.
std::string NameOnLine(const std::string& text) {
    // Passes over a hit that is the tail of a longer name: in `myfunction` the match is at 2 and a
    // name character stands before it.
    size_t at = text.find("function");
    while (at != std::string::npos && at > 0 && IsNameChar(text[at - 1])) at = text.find("function", at + 1);
    if (at == std::string::npos) return {};
    size_t p = at + 8;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    size_t end = p;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end > p) return text.substr(p, end - p); // function NAME(
    // NAME = function(
    size_t q = at;
    while (q > 0 && std::isspace(static_cast<unsigned char>(text[q - 1]))) --q;
    // For `M.run = function(` the walk goes back from 8 over the space to the `=`, over the next
    // space, and then takes M.run, from 0 to 5.
    if (q == 0 || text[q - 1] != '=') return {};
    --q;
    while (q > 0 && std::isspace(static_cast<unsigned char>(text[q - 1]))) --q;
    size_t start = q;
    while (start > 0 && IsNameChar(text[start - 1])) --start;
    return text.substr(start, q - start);
}

void AppendFile(std::string& out, const FileCoverage& file) {
    const auto source = ReadLines(file.path);
    out += "TN:\nSF:" + file.path + "\n";
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const auto& fn : file.functions) {
        std::string name = size_t(fn.line) < source.size() ? NameOnLine(source[fn.line]) : "";
        if (name.empty() || used.count(name)) name = fmt::format("{}function@{}", name.empty() ? "" : name + " ", fn.line);
        used.insert(name);
        names.push_back(name);
        out += fmt::format("FN:{},{}\n", fn.line, name);
    }
    int hitFunctions = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        out += fmt::format("FNDA:{},{}\n", file.functions[i].calls, names[i]);
        hitFunctions += file.functions[i].calls > 0;
    }
    out += fmt::format("FNF:{}\nFNH:{}\n", names.size(), hitFunctions);
    int found = 0, hit = 0;
    const size_t last = std::max(file.hits.size(), file.code.size());
    for (size_t line = 1; line < last; ++line) {
        const uint64_t count = line < file.hits.size() ? file.hits[line] : 0;
        const bool code = line < file.code.size() && file.code[line];
        if (!code && count == 0) continue;
        out += fmt::format("DA:{},{}\n", line, count);
        ++found;
        hit += count > 0;
    }
    out += fmt::format("LF:{}\nLH:{}\nend_of_record\n", found, hit);
}

} // namespace

std::string FormatLcov(const LineCoverage& coverage) {
    std::string out;
    for (const FileCoverage* file : coverage.Files()) AppendFile(out, *file);
    return out;
}

void WriteLcov(const LineCoverage& coverage, const std::string& path) {
    const std::string text = FormatLcov(coverage);
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) throw std::runtime_error(fmt::format("cannot write the coverage file {}: {}", path, std::strerror(errno)));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes, so a full disk may show up only here. The rename comes last and is skipped
    // after a failure, which leaves an earlier file at `path` as it was.
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first because remove may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(fmt::format("cannot write the coverage file {}: {}", path, std::strerror(error)));
    }
}

void CheckCoveragePath(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error(fmt::format("cannot write the coverage file {}: {}", path, std::strerror(errno)));
    std::fclose(f);
}

} // namespace velmor::coverage
