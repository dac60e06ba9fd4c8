/*
 * Reads a component's serialized JSON fields with fallbacks and keeps the table that maps type
 * names to the steps that add and fill components. Typed getters go through Raw, so a missing
 * field and one of the wrong shape end the same way, in the fallback or none. Asset and object
 * references are handed to the callbacks in Links, which whoever builds the tree supplies; the
 * reader itself knows neither scenes nor bundles. CheckTemplate uses only the registered names and
 * field lists, so it can judge a template without creating any object.
 */
#include "platform/assets/ComponentTypes.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>


namespace velmor::platform {

using nlohmann::json;

// The pointer leads into the JSON the reader was constructed with, so it is valid only while that
// JSON lives unchanged. A field that holds null still counts as present: Has is true for it, while
// the typed getters give their fallback.
const json* FieldReader::Raw(std::string_view name) const {
    if (!m_Fields.is_object()) return nullptr;
    auto it = m_Fields.find(std::string(name));
    return it == m_Fields.end() ? nullptr : &*it;
}

bool FieldReader::Has(std::string_view name) const { return Raw(name) != nullptr; }

bool FieldReader::Bool(std::string_view name, bool fallback) const {
    const json* v = Raw(name);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

int FieldReader::Int(std::string_view name, int fallback) const {
    const json* v = Raw(name);
    // A number with a fraction is accepted and loses it: 2.7 reads as 2.
    return v && v->is_number() ? v->get<int>() : fallback;
}

float FieldReader::Float(std::string_view name, float fallback) const {
    const json* v = Raw(name);
    return v && v->is_number() ? v->get<float>() : fallback;
}

std::string FieldReader::String(std::string_view name, std::string fallback) const {
    const json* v = Raw(name);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

namespace {
bool Numbers(const json* v, size_t n) {
    // The length must match exactly, so a three-number array is no Vec2 and falls back rather than
    // being cut short.
    if (!v || !v->is_array() || v->size() != n) return false;
    for (const auto& e : *v)
        if (!e.is_number()) return false;
    return true;
}
} // namespace

Vec2 FieldReader::Vector2(std::string_view name, Vec2 fallback) const {
    const json* v = Raw(name);
    return Numbers(v, 2) ? Vec2{(*v)[0].get<float>(), (*v)[1].get<float>()} : fallback;
}

Vec3 FieldReader::Vector3(std::string_view name, Vec3 fallback) const {
    const json* v = Raw(name);
    return Numbers(v, 3) ? Vec3{(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()} : fallback;
}

Color FieldReader::Rgba(std::string_view name, Color fallback) const {
    const json* v = Raw(name);
    if (Numbers(v, 4)) return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), (*v)[3].get<float>()};
    if (Numbers(v, 3)) return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), 1.0f};
    if (v && v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        // Checking the length and every digit first means std::stoul cannot throw here: at most
        // eight hex digits always fit an unsigned long.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            unsigned long x = std::stoul(s.substr(1), nullptr, 16);
            // Six digits are widened to eight with full alpha so both forms share the unpacking
            // below: "#FF8000" becomes 0xFF8000FF, giving red 1, green 128/255, blue 0 and alpha
            // 1.
            if (s.size() == 7) x = (x << 8) | 0xff;
            return {((x >> 24) & 0xff) / 255.0f, ((x >> 16) & 0xff) / 255.0f, ((x >> 8) & 0xff) / 255.0f,
                    (x & 0xff) / 255.0f};
        }
    }
    return fallback;
}

int FieldReader::EnumIndex(std::string_view name, const char* const* names, size_t count) const {
    const json* v = Raw(name);
    if (!v) return -1;
    // Only whole JSON numbers count, within the range of names: with three names, 2 is accepted,
    // while 3, -1 and 1.0 all give -1. Strings must match a name exactly, case included.
    if (v->is_number_integer()) {
        const auto i = v->get<long long>();
        return i >= 0 && i < static_cast<long long>(count) ? static_cast<int>(i) : -1;
    }
    if (v->is_string())
        for (size_t i = 0; i < count; ++i)
            if (v->get_ref<const std::string&>() == names[i]) return static_cast<int>(i);
    return -1;
}

AssetPtr FieldReader::Asset(std::string_view name) const {
    const json* v = Raw(name);
    return v ? Resolve(*v) : nullptr;
}

// Unresolved entries are dropped, so positions can shift: three references with a missing middle
// one give two assets. Objects, by contrast, keeps a nullptr in the place of each entry that
// fails.
std::vector<AssetPtr> FieldReader::Assets(std::string_view name) const {
    std::vector<AssetPtr> out;
    const json* v = Raw(name);
    if (!v || !v->is_array()) return out;
    for (const json& e : *v)
        if (AssetPtr a = Resolve(e)) out.push_back(std::move(a));
    return out;
}

// A malformed reference, an unknown kind and a failed lookup all give nullptr without a call to
// the problem callback; only object references are reported.
AssetPtr FieldReader::Resolve(const json& value) const {
    const json* v = &value;
    if (!v->is_object() || !v->contains("$asset") || !m_Links.asset) return nullptr;
    const json& ref = (*v)["$asset"];
    if (!ref.is_object() || !ref.contains("name") || !ref["name"].is_string() || !ref.contains("kind") ||
        !ref["kind"].is_string())
        return nullptr;
    auto kind = ParseAssetKind(ref["kind"].get<std::string>());
    if (!kind) return nullptr;
    // An absent bundle, or one that is not a string, is passed on as an empty string, leaving it
    // to the asset callback to choose the bundle.
    std::string bundle = ref.contains("bundle") && ref["bundle"].is_string() ? ref["bundle"].get<std::string>() : "";
    return m_Links.asset(bundle, ref["name"].get<std::string>(), *kind);
}

SceneObject* FieldReader::Link(std::string_view field, const json& value) const {
    if (!value.is_object() || !m_Links.object) return nullptr;
    auto it = value.find("$object");
    if (it == value.end() || !it->is_string()) return nullptr;
    const std::string& path = it->get_ref<const std::string&>();
    SceneObject* o = m_Links.object(path);
    // Only a well-formed reference whose node is missing is reported. A value without a "$object"
    // string has already returned nullptr silently.
    if (!o && m_Links.problem) m_Links.problem(field, "names " + path + ", which does not exist");
    return o;
}

// Called once Link has found the node, so "$object" is known to be a string by then. The path can
// still be empty, which names the root, and the message then uses the node's own name.
void FieldReader::LacksComponent(std::string_view field, const SceneObject& node, std::type_index type) const {
    if (!m_Links.problem) return;
    const json* v = Raw(field);
    std::string path = v && v->is_object() ? v->value("$object", std::string()) : std::string();
    std::string kind = m_Links.componentName ? m_Links.componentName(type) : type.name();
    m_Links.problem(field, "names " + (path.empty() ? node.Name() : path) + ", which has no " + kind);
}

SceneObject* FieldReader::Object(std::string_view name) const {
    const json* v = Raw(name);
    return v ? Link(name, *v) : nullptr;
}

std::vector<SceneObject*> FieldReader::Objects(std::string_view name) const {
    std::vector<SceneObject*> out;
    const json* v = Raw(name);
    if (!v || !v->is_array()) return out;
    for (const auto& e : *v) out.push_back(Link(name, e));
    return out;
}

void ComponentTypes::Register(const std::string& type, Add add, Read read, std::vector<std::string> fields) {
    // Registering a name again replaces its steps and fields in place, so a Steps pointer obtained
    // earlier from Find then sees the new ones.
    m_Types[type] = Type{{std::move(add), std::move(read)}, std::move(fields)};
}

const ComponentTypes::Steps* ComponentTypes::Find(const std::string& type) const {
    auto it = m_Types.find(type);
    return it == m_Types.end() ? nullptr : &it->second.steps;
}

std::string ComponentTypes::NameOf(std::type_index type) const {
    if (auto it = m_Names.find(type); it != m_Names.end()) return it->second;
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence free as the deleter. If it fails, the raw
    // type name is used instead.
    std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), free);
    std::string name = status == 0 && full ? full.get() : type.name();
    // Keeps what follows the last "::", so velmor::platform::SceneObject becomes SceneObject.
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

const std::vector<std::string>* ComponentTypes::Fields(const std::string& type) const {
    auto it = m_Types.find(type);
    return it == m_Types.end() ? nullptr : &it->second.fields;
}

std::vector<std::string> ComponentTypes::TypeNames() const {
    std::vector<std::string> out;
    for (const auto& [name, t] : m_Types) out.push_back(name);
    return out;
}

namespace {
// Walks the tree depth first, collecting problems instead of stopping at the first. Paths grow by
// name, as in "Menu" then "Menu/Button"; a node without a name adds nothing, so its problems
// appear under its parent's path. Malformed nodes and component entries are passed over, not
// reported.
void CheckNode(const ComponentTypes& types, const json& node, const std::string& parentPath,
               std::vector<std::string>& problems) {
    if (!node.is_object()) return;
    std::string path = parentPath;
    if (node.contains("name") && node["name"].is_string())
        path += (path.empty() ? "" : "/") + node["name"].get<std::string>();
    if (auto it = node.find("components"); it != node.end() && it->is_array()) {
        for (const auto& c : *it) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
            std::string type = c["type"].get<std::string>();
            const std::vector<std::string>* fields = types.Fields(type);
            if (!fields) {
                problems.push_back(path + ": unknown component type " + type);
                continue;
            }
            // An empty field list means the type declared none, so whatever the template names is
            // accepted.
            if (fields->empty() || !c.contains("fields") || !c["fields"].is_object()) continue;
            for (const auto& [name, value] : c["fields"].items())
                if (std::find(fields->begin(), fields->end(), name) == fields->end())
                    problems.push_back(path + ": component " + type + " has no field " + name);
        }
    }
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (const auto& child : *it) CheckNode(types, child, path, problems);
}
} // namespace

std::vector<std::string> ComponentTypes::CheckTemplate(const json& templateRoot) const {
    std::vector<std::string> problems;
    // Input without a "root" yields an empty list, so an empty result alone does not prove that
    // there was a template to check.
    if (templateRoot.is_object() && templateRoot.contains("root")) CheckNode(*this, templateRoot["root"], "", problems);
    return problems;
}

} // namespace velmor::platform
