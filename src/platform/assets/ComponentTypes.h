#pragma once
// The registry of component types that object templates may name. A template stores each
// component as a type name and its serialized fields; instantiating it looks the type up
// here, adds the component and lets the type read its fields.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/assets/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace velmor::platform {

// Typed access to the serialized fields of one component. Missing or mistyped fields
// give the default; references resolve to none when their target is absent, and an object
// reference that names no node, or a node without the component the field needs, is
// reported through the links.
class FieldReader {
public:
    // Resolves {"$asset": {...}} and {"$object": "path"} values.
    struct Links {
        std::function<AssetPtr(const std::string& bundle, const std::string& name, AssetKind kind)> asset;
        std::function<SceneObject*(const std::string& path)> object;
        // Told of each object reference that does not hold: the field and what is wrong.
        std::function<void(std::string_view field, const std::string& problem)> problem;
        // The template name of a component class ("Image" for the UI image), for problems.
        std::function<std::string(std::type_index)> componentName;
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
    // [r, g, b, a] with channels 0..1 ([r, g, b] is opaque), or "#RRGGBB" / "#RRGGBBAA".
    Color Rgba(std::string_view name, Color fallback) const;
    // An enumeration given as its number or as one of its names (names[i] is value i).
    template <class E, size_t N>
    E Enum(std::string_view name, E fallback, const char* const (&names)[N]) const {
        const int i = EnumIndex(name, names, N);
        return i < 0 ? fallback : static_cast<E>(i);
    }
    // {"$asset": {"bundle": "icons.bndl", "name": "star", "kind": "sprite"}}; "bundle" left
    // out means the template's own bundle.
    AssetPtr Asset(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> AssetAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(Asset(name));
    }
    // A list of asset references; entries that do not resolve are left out.
    std::vector<AssetPtr> Assets(std::string_view name) const;
    template <class T>
    std::vector<std::shared_ptr<T>> AssetsAs(std::string_view name) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& a : Assets(name))
            if (auto t = std::dynamic_pointer_cast<T>(a)) out.push_back(std::move(t));
        return out;
    }
    // {"$object": "child/grandchild"}: a node of the same instance, by path below its root
    // ("" is the root itself).
    SceneObject* Object(std::string_view name) const;
    // An array of {"$object": path} values; each that does not resolve is none (nullptr).
    std::vector<SceneObject*> Objects(std::string_view name) const;
    // The T on the node {"$object": path} names; none (and a problem reported) when the
    // node has no T. The whole tree's components exist by the time fields are read, so
    // the node may come anywhere in the template.
    template <class T>
    T* Component(std::string_view name) const {
        SceneObject* o = Object(name);
        if (!o) return nullptr;
        T* c = o->GetComponent<T>();
        if (!c) LacksComponent(name, *o, typeid(T));
        return c;
    }

private:
    SceneObject* Link(std::string_view field, const nlohmann::json& value) const;
    void LacksComponent(std::string_view field, const SceneObject& node, std::type_index type) const;
    // The value's index in `names`, or -1 when the field is missing or names no value.
    int EnumIndex(std::string_view name, const char* const* names, size_t count) const;
    AssetPtr Resolve(const nlohmann::json& value) const;
    const nlohmann::json& m_Fields;
    const Links& m_Links;
};

class ComponentTypes {
public:
    // A template is built in two steps, so that a field may name any node of the tree:
    // every component is added first, then every component reads its fields.
    // Adds the component to the object; may return nullptr.
    using Add = std::function<Component*(SceneObject& object)>;
    // Reads the fields into the component `Add` returned.
    using Read = std::function<void(Component& component, const FieldReader& fields)>;

    // Starts empty: each layer registers its own types (the UI layer's through
    // RegisterUIComponentTypes in platform/ui/UIComponentTypes.h).
    ComponentTypes() = default;

    // `fields`: the field names the type reads; a template that names any other field is
    // refused by Check. Left empty, any field passes.
    void Register(const std::string& type, Add add, Read read, std::vector<std::string> fields = {});
    template <class T>
    void Register(const std::string& type, std::function<void(T&, const FieldReader&)> read = {},
                  std::vector<std::string> fields = {}) {
        m_Names.emplace(std::type_index(typeid(T)), type);
        Register(
            type, [](SceneObject& o) -> Component* { return o.AddComponent<T>(); },
            [read](Component& c, const FieldReader& f) {
                if (read) read(static_cast<T&>(c), f);
            },
            std::move(fields));
    }
    bool Contains(const std::string& type) const { return m_Types.count(type) != 0; }
    struct Steps {
        Add add;
        Read read;
    };
    // nullptr when the type is unknown.
    const Steps* Find(const std::string& type) const;
    // The type name a component class was first registered under; its C++ name otherwise.
    std::string NameOf(std::type_index type) const;
    // The field names a type declared (empty: any), nullptr when the type is unknown.
    const std::vector<std::string>* Fields(const std::string& type) const;
    // Every registered type name, sorted.
    std::vector<std::string> TypeNames() const;

    // Checks every component of a template tree ({"root": ...}) against the registry:
    // an unknown type or a field the type does not read is an error. Returns the problems,
    // each naming the object path, the type and the field; empty when all is well.
    std::vector<std::string> CheckTemplate(const nlohmann::json& templateRoot) const;

private:
    struct Type {
        Steps steps;
        std::vector<std::string> fields;
    };
    std::map<std::string, Type> m_Types;
    std::map<std::type_index, std::string> m_Names;
};

} // namespace velmor::platform
