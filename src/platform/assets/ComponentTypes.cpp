#include "platform/assets/ComponentTypes.h"
#include "platform/ui/Button.h"

#include <nlohmann/json.hpp>

#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

using nlohmann::json;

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

AssetPtr FieldReader::Asset(std::string_view name) const {
    const json* v = Raw(name);
    if (!v || !v->is_object() || !v->contains("$asset") || !m_Links.asset) return nullptr;
    const json& ref = (*v)["$asset"];
    if (!ref.is_object() || !ref.contains("name") || !ref["name"].is_string() || !ref.contains("kind") ||
        !ref["kind"].is_string())
        return nullptr;
    auto kind = ParseAssetKind(ref["kind"].get<std::string>());
    if (!kind) return nullptr;
    std::string bundle = ref.contains("bundle") && ref["bundle"].is_string() ? ref["bundle"].get<std::string>() : "";
    return m_Links.asset(bundle, ref["name"].get<std::string>(), *kind);
}

SceneObject* FieldReader::Object(std::string_view name) const {
    const json* v = Raw(name);
    if (!v || !v->is_object() || !v->contains("$object") || !(*v)["$object"].is_string() || !m_Links.object)
        return nullptr;
    return m_Links.object((*v)["$object"].get<std::string>());
}

ComponentTypes::ComponentTypes() {
    Register<UIRectangle>("UIRectangle", [](UIRectangle& r, const FieldReader& f) {
        r.anchorMin = f.Vector2("anchorMin", r.anchorMin);
        r.anchorMax = f.Vector2("anchorMax", r.anchorMax);
        r.pivot = f.Vector2("pivot", r.pivot);
        r.anchoredPosition = f.Vector2("anchoredPosition", r.anchoredPosition);
        r.sizeDelta = f.Vector2("sizeDelta", r.sizeDelta);
    });
    Register<Button>("Button", [](Button& b, const FieldReader& f) { b.interactable = f.Bool("interactable", true); });
}

void ComponentTypes::Register(const std::string& type, Factory factory) { m_Factories[type] = std::move(factory); }

const ComponentTypes::Factory* ComponentTypes::Find(const std::string& type) const {
    auto it = m_Factories.find(type);
    return it == m_Factories.end() ? nullptr : &it->second;
}

} // namespace velmor::platform
