/*
 * Reads the emoji index and atlas from the built-in resources and keeps them for later calls.
 * Index loads the text on first use and hands it to ParseEmojiIndex, whose entries it keeps even
 * when parsing stopped early; Material builds the shared material and gives it the atlas. Load
 * errors become warnings, and flags keep a warning from being repeated.
 */
#include "host/ui/EmojiIndex.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/engine/Engine.h"

namespace velmor {

namespace {

constexpr const char* kResource = "emoji";

// Empty fields are kept, so an empty text gives one empty piece. The pieces are views into s and
// must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// A decimal number with a point, spaces around it allowed; whatever the locale.
std::optional<float> Number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so 1.5x is refused; inf and nan parse but fail the isfinite
    // test.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

EmojiIndexParse ParseEmojiIndex(const std::string& text) {
    EmojiIndexParse out;
    std::vector<std::string_view> lines = Split(text, '\n');
    for (size_t i = 1; i < lines.size(); ++i) { // the first line is the header
        std::string_view line = lines[i];
        // Lets text with CRLF line ends through; without this the carriage return would stay in a
        // six-field line's last number, which would not parse.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        auto stop = [&](const std::string& why) {
            out.problem = "line " + std::to_string(i + 1) + " " + why + ": " + std::string(line);
        };
        std::vector<std::string_view> fields = Split(line, '\t');
        if (fields.size() < 6) {
            stop("has fewer than six fields");
            break;
        }
        auto x = Number(fields[3]), y = Number(fields[4]), size = Number(fields[5]);
        if (!x || !y || !size) {
            stop("has a number that does not parse");
            break;
        }
        std::string key(fields[1]);
        // The first entry with a key stays; a repeat ends the parse, with the entries before it
        // kept.
        if (out.entries.count(key)) {
            stop("repeats the key \"" + key + "\"");
            break;
        }
        out.entries.emplace(std::move(key), EmojiInfo{*x, *y, *size, 0});
    }
    return out;
}

const EmojiIndex& EmojiAssets::Index() {
    if (m_IndexLoaded) return m_Index;
    m_IndexLoaded = true; // read once, whatever happens
    auto warn = [&](const std::string& m) { m_Engine.Log().Write(platform::LogType::Warning, "EmojiText: " + m); };
    std::shared_ptr<platform::TextResource> resource;
    try {
        resource = m_Engine.Service<platform::BuiltinResources>().Load<platform::TextResource>(kResource);
    } catch (const platform::BundleError& e) {
        warn(std::string("the emoji index cannot be read: ") + e.what());
        return m_Index;
    }
    if (!resource) {
        warn("there is no emoji index (the text resource \"emoji\"); emoji are not drawn");
        return m_Index;
    }
    EmojiIndexParse parsed = ParseEmojiIndex(resource->Text());
    m_Index = std::move(parsed.entries);
    if (parsed.problem)
        warn("the emoji index stops at " + *parsed.problem + " (" + std::to_string(m_Index.size()) +
             " emoji read before it)");
    else if (m_Index.empty())
        warn("the emoji index holds no emoji");
    return m_Index;
}

std::shared_ptr<platform::Texture> EmojiAssets::LoadAtlas() {
    try {
        return m_Engine.Service<platform::BuiltinResources>().Load<platform::Texture>(kResource);
    } catch (const platform::BundleError& e) {
        m_Engine.Log().Write(platform::LogType::Warning, std::string("EmojiText: the emoji atlas cannot be read: ") + e.what());
        // Counts as the missing-atlas warning, so WarnNoAtlas adds no second one.
        m_WarnedNoAtlas = true;
        return nullptr;
    }
}

platform::MaterialPtr EmojiAssets::Material() {
    // A material whose atlas failed to load is kept too, so the load is not tried again.
    if (!m_Material) {
        m_Material = std::make_shared<platform::Material>("UI/ui_emoji");
        if (auto atlas = LoadAtlas()) m_Material->SetTexture("_EmojiTex", std::move(atlas));
    }
    return m_Material;
}

void EmojiAssets::WarnNoAtlas() {
    if (m_WarnedNoAtlas) return;
    m_WarnedNoAtlas = true;
    m_Engine.Log().Write(platform::LogType::Warning,
                         "EmojiText: the text's material has no emoji atlas (\"_EmojiTex\"; the texture resource "
                         "\"emoji\"); emoji are not drawn");
}

void EmojiAssets::WarnUnknownKey(const std::string& key) {
    // insert reports false for a key already in the set, so each unknown key is warned about once.
    if (!m_WarnedKeys.insert(key).second) return;
    m_Engine.Log().Write(platform::LogType::Warning, "EmojiText: no emoji \"" + key + "\" in the emoji index");
}

} // namespace velmor
