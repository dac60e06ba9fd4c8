#pragma once
// The registry of component types that object templates may name. A template stores each
// component as a type name and its serialized fields; instantiating it looks the type up
// here, adds the component and lets the type read its fields.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/assets/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace velmor::platform {

// Typed access to the serialized fields of one component. Missing or mistyped fields
// give the default; references resolve to none when their target is absent.
class FieldReader {
public:
    // Resolves {"$asset": {...}} and {"$object": "path"} values.
    struct Links {
        std::function<AssetPtr(const std::string& bundle, const std::string& name, AssetKind kind)> asset;
        std::function<SceneObject*(const std::string& path)> object;
    };
    FieldReader(const nlohmann::json& fields, const Links& links) : m_Fields(fields), m_Links(links) {}

    bool Has(std::string_view name) const;
    const nlohmann::json* Raw(std::string_view name) const;
    bool Bool(std::string_view name, bool fallback = false) const;
    int Int(std::string_view name, int fallback = 0) const;
    float Float(std::string_view name, float fallback = 0) const;
    std::string String(std::string_view name, std::string fallback = {}) const;
    Vec2 Vector2(std::string_view name, Vec2 fallback = {}) const;
    Vec3 Vector3(std::string_view name, Vec3 fallback = {}) const;
    // {"$asset": {"bundle": "icons.bndl", "name": "star", "kind": "sprite"}}; "bundle" left
    // out means the template's own bundle.
    AssetPtr Asset(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> AssetAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(Asset(name));
    }
    // {"$object": "child/grandchild"}: a node of the same instance, by path below its root
    // ("" is the root itself).
    SceneObject* Object(std::string_view name) const;

private:
    const nlohmann::json& m_Fields;
    const Links& m_Links;
};

class ComponentTypes {
public:
    // Adds the component to the object and reads its fields; may return nullptr.
    using Factory = std::function<Component*(SceneObject& object, const FieldReader& fields)>;

    // The engine's own types (UIRectangle) are registered from the start.
    ComponentTypes();

    void Register(const std::string& type, Factory factory);
    template <class T>
    void Register(const std::string& type, std::function<void(T&, const FieldReader&)> read = {}) {
        Register(type, [read](SceneObject& o, const FieldReader& f) -> Component* {
            T* c = o.AddComponent<T>();
            if (c && read) read(*c, f);
            return c;
        });
    }
    bool Contains(const std::string& type) const { return m_Factories.count(type) != 0; }
    // nullptr when the type is unknown.
    const Factory* Find(const std::string& type) const;

private:
    std::map<std::string, Factory> m_Factories;
};

} // namespace velmor::platform
