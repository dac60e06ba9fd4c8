#pragma once
// Engine objects (scene objects and components) and the handles that refer to them.
//
// The scene owns every engine object. Everyone else holds a Ref<T>: a handle that
// compares equal to nullptr once its object has been destroyed, so "destroyed counts
// as none" holds everywhere without dangling pointers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmor::platform {

// Raised when code reaches through a handle whose object is gone.
class NullObjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object;

// Shared between an object and its handles; the object clears it when it dies. Atomic, so
// another thread may ask whether an object is still alive.
struct ObjectToken {
    std::atomic<Object*> object{nullptr};
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    // Unique among the objects of one application, never reused there: scene objects and
    // components number from their engine, bundles and their assets from their registry.
    // 0 for an object made outside any (a bundle opened on its own).
    int64_t InstanceId() const { return m_InstanceId; }
    // Unique for the life of the process and never 0: the key for caches of per-object
    // data (uploaded textures, opened fonts), which must not collide across applications
    // or with objects that have no instance id. Not shown to scripts.
    uint64_t Serial() const { return m_Serial; }
    // True once destruction has begun (the handle already compares equal to none).
    bool IsDestroyed() const { return m_Token->object == nullptr; }
    // Text form used by scripts and logs: "name (Kind)".
    virtual std::string ToString() const;
    virtual const char* KindName() const { return "Object"; }

    const std::shared_ptr<ObjectToken>& Token() const { return m_Token; }

    // Set once, by whoever makes the object part of an application.
    void AssignInstanceId(int64_t id) { m_InstanceId = id; }

protected:
    // Called by the owner when destruction begins: every handle turns into none.
    void MarkDestroyed() { m_Token->object = nullptr; }
    friend class Scene;

private:
    std::string m_Name;
    uint64_t m_Serial;
    int64_t m_InstanceId = 0;
    std::shared_ptr<ObjectToken> m_Token;
};

// A weak handle on an engine object. Compares equal to nullptr when empty or when the
// object has been destroyed. Dereferencing a dead handle throws NullObjectError.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_Token(object ? object->Token() : nullptr) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : m_Token(other.TokenPtr()) {}

    // The object, or nullptr once destroyed.
    T* Get() const {
        Object* o = m_Token ? m_Token->object.load(std::memory_order_acquire) : nullptr;
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const {
        T* p = Get();
        if (!p) throw NullObjectError("the object has been destroyed");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }

    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) {
        return static_cast<const Object*>(a.Get()) == static_cast<const Object*>(b.Get());
    }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

    // Dynamic cast to a related type; none if the object is not a U.
    template <class U>
    Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(Get())); }

    const std::shared_ptr<ObjectToken>& TokenPtr() const { return m_Token; }

private:
    template <class U> friend class Ref;
    std::shared_ptr<ObjectToken> m_Token;
};

} // namespace velmor::platform
