/*
 * Reads and writes the manifest, a list of bundles with their content hashes and dependencies, and
 * answers questions about the dependency graph. Parse checks the text and builds the entries
 * through Add. m_Index maps a path to its position in m_Entries, and the graph walks work on those
 * positions. Their results are kept in m_AllDependencies and m_Cycles until the next Add clears
 * them. The content hashes are computed with MD5, whole or piece by piece for files.
 */
#include "platform/assets/BundleManifest.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <unordered_set>

#include "platform/io/Files.h"
#include "platform/profile/JsonInput.h"

namespace velmor::platform {

using nlohmann::json;

std::string Hash128::ToHex() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Hash128 Hash128::FromHex(const std::string& hex) {
    auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw BundleError("bad content hash '" + hex + "': not 32 hex digits");
    };
    if (hex.size() != 32) throw BundleError("bad content hash '" + hex + "': not 32 hex digits");
    Hash128 h;
    // Two digits make a byte: "3F" gives 3 << 4 | 15 = 63. Both letter cases are read, while ToHex
    // writes lower case, so either spelling ends up as the same text.
    for (size_t i = 0; i < 16; ++i) h.bytes[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return h;
}

Hash128 Hash128::Of(const uint8_t* data, size_t size) {
    Hash128 h;
    unsigned int len = 0;
    EVP_Digest(data, size, h.bytes.data(), &len, EVP_md5(), nullptr);
    return h;
}

Hash128 Hash128::OfFile(const std::string& path, uint64_t* size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw FileError("Cannot open file '" + path + "': " + std::strerror(errno));
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    // Reads 1 MiB at a time, so a large file never has to fit in memory.
    std::vector<uint8_t> piece(1 << 20);
    uint64_t total = 0;
    size_t n = 0;
    while ((n = std::fread(piece.data(), 1, piece.size(), f)) > 0) {
        EVP_DigestUpdate(md, piece.data(), n);
        total += n;
    }
    // fread returns 0 both at the end and on an error, so ferror has to decide. errno is saved
    // because fclose may change it, and the throw waits until the file and the digest context are
    // released.
    const bool failed = std::ferror(f);
    const int err = errno;
    std::fclose(f);
    Hash128 h;
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, h.bytes.data(), &len);
    EVP_MD_CTX_free(md);
    if (failed) throw FileError("Cannot read file '" + path + "': " + std::strerror(err));
    if (size) *size = total;
    return h;
}

bool Hash128::IsZero() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::shared_ptr<BundleManifest> BundleManifest::Parse(const std::string& text) {
    json root;
    std::string why;
    if (!ParseJsonInput(text, root, why))
        throw BundleError("manifest is not a JSON object with a \"bundles\" array (" + why + ")");
    if (!root.is_object() || !root.contains("bundles") || !root["bundles"].is_array())
        throw BundleError("manifest is not a JSON object with a \"bundles\" array");
    auto manifest = std::make_shared<BundleManifest>();
    for (const auto& b : root["bundles"]) {
        if (!b.is_object() || !b.contains("path") || !b["path"].is_string() || !b.contains("hash") ||
            !b["hash"].is_string())
            throw BundleError("manifest entry without a \"path\" and a \"hash\": " + b.dump());
        Entry e;
        e.path = b["path"].get<std::string>();
        e.hash = Hash128::FromHex(b["hash"].get<std::string>());
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array()) throw BundleError("manifest entry " + e.path + ": bad dependencies");
            for (const auto& d : b["dependencies"]) {
                if (!d.is_string()) throw BundleError("manifest entry " + e.path + ": bad dependencies");
                e.dependencies.push_back(d.get<std::string>());
            }
        }
        // Has to precede Add, which would point the path at the new entry and leave the old one in
        // the list.
        if (manifest->Contains(e.path)) throw BundleError("manifest lists " + e.path + " twice");
        manifest->Add(std::move(e));
    }
    // A second pass, because an entry may depend on one listed after it. Cycles are accepted here;
    // CycleThrough finds them.
    for (const auto& e : manifest->m_Entries)
        for (const auto& d : e.dependencies)
            if (!manifest->Contains(d)) throw BundleError("manifest entry " + e.path + " depends on unknown bundle " + d);
    return manifest;
}

// Entries keep their order, and the fields are the ones Parse reads.
std::string BundleManifest::ToJson() const {
    json bundles = json::array();
    for (const auto& e : m_Entries)
        bundles.push_back({{"path", e.path}, {"hash", e.hash.ToHex()}, {"dependencies", e.dependencies}});
    return json{{"bundles", bundles}}.dump(1);
}

void BundleManifest::Add(Entry entry) {
    // Comes before the push, while entry.path is not yet moved from and the size equals the new
    // entry's position.
    m_Index[entry.path] = m_Entries.size();
    m_Entries.push_back(std::move(entry));
    // A new entry can supply a dependency that earlier walks skipped as unknown, so the remembered
    // results are dropped.
    m_AllDependencies.clear();
    m_Cycles.clear();
}

std::vector<std::string> BundleManifest::CycleThrough(const std::string& path) const {
    auto it = m_Index.find(path);
    if (it == m_Index.end()) return {};
    const size_t self = it->second;
    if (auto memo = m_Cycles.find(self); memo != m_Cycles.end()) return memo->second;
    // Breadth-first from the bundle's other dependencies, remembering where each was reached
    // from, until the bundle itself comes round again.
    std::unordered_map<size_t, size_t> from;
    std::vector<size_t> queue;
    // A direct dependency on itself is left out, so a bundle that lists only itself yields no
    // cycle. The emplace succeeds once per bundle, which drops repeated names and makes the search
    // end.
    for (const auto& d : m_Entries[self].dependencies)
        if (auto dep = m_Index.find(d); dep != m_Index.end() && dep->second != self && from.emplace(dep->second, self).second)
            queue.push_back(dep->second);
    std::vector<std::string> cycle;
    for (size_t q = 0; q < queue.size() && cycle.empty(); ++q) {
        const size_t at = queue[q];
        for (const auto& d : m_Entries[at].dependencies) {
            auto dep = m_Index.find(d);
            if (dep == m_Index.end()) continue;
            if (dep->second == self) {
                // Follows the links back from the bundle that closes the cycle, then reverses
                // them. For A needing B, B needing C and C needing A, back is A, C, B, A and the
                // result A, B, C, A. Breadth-first order makes it a shortest one.
                std::vector<size_t> back{self};
                for (size_t n = at; n != self; n = from.at(n)) back.push_back(n);
                back.push_back(self);
                for (auto r = back.rbegin(); r != back.rend(); ++r) cycle.push_back(m_Entries[*r].path);
                break;
            }
            if (from.emplace(dep->second, at).second) queue.push_back(dep->second);
        }
    }
    // An empty result is remembered too, so a bundle in no cycle is searched once.
    m_Cycles[self] = cycle;
    return cycle;
}

std::vector<std::string> BundleManifest::GetAllBundles() const {
    std::vector<std::string> out;
    out.reserve(m_Entries.size());
    for (const auto& e : m_Entries) out.push_back(e.path);
    return out;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(const std::string& path) const {
    auto it = m_Index.find(path);
    return it == m_Index.end() ? std::vector<std::string>{} : m_Entries[it->second].dependencies;
}

std::vector<std::string> BundleManifest::GetAllDependencies(const std::string& path) const {
    auto it = m_Index.find(path);
    if (it == m_Index.end()) return {};
    size_t self = it->second;
    if (auto memo = m_AllDependencies.find(self); memo != m_AllDependencies.end()) return memo->second;
    // Depth-first walk over direct dependencies; visited marks make cycles harmless.
    std::unordered_set<size_t> seen{self};
    // The bundle starts out as seen, so it is not listed among its own dependencies, even in a
    // cycle.
    std::vector<size_t> stack{self};
    std::vector<size_t> found;
    while (!stack.empty()) {
        size_t at = stack.back();
        stack.pop_back();
        for (const auto& d : m_Entries[at].dependencies) {
            auto dep = m_Index.find(d);
            if (dep == m_Index.end() || !seen.insert(dep->second).second) continue;
            size_t di = dep->second;
            found.push_back(di);
            stack.push_back(di);
        }
    }
    // Gives manifest order, whatever order the walk took: positions found as 3, 1, 2 come out as
    // 1, 2, 3. It does not promise that a bundle follows the ones it needs.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    out.reserve(found.size());
    for (size_t i : found) out.push_back(m_Entries[i].path);
    m_AllDependencies[self] = out;
    return out;
}

// An unknown path is no error and yields a default Hash128.
Hash128 BundleManifest::GetBundleHash(const std::string& path) const {
    auto it = m_Index.find(path);
    return it == m_Index.end() ? Hash128{} : m_Entries[it->second].hash;
}

} // namespace velmor::platform
