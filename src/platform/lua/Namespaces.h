#pragma once
// The nested tables classes are registered into ("Velmor", "WrapScroll", "A.B").
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::platform::lua {

// Pushes the table at the dotted path `ns` below the globals, creating missing tables; the
// empty path is the globals table. Raw access only, so class tables serve as namespaces of
// nested types.
void PushNamespace(lua_State* L, std::string_view ns);

// Whether n bytes at a and b are the same. Names are short: they are compared a word at a
// time here instead of through a library call (the name cache compares on every call by name).
inline bool SameBytes(const char* a, const char* b, size_t n) {
    auto word = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    auto half = [](const char* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(a + i) != word(b + i)) return false;
        return word(a + n - 8) == word(b + n - 8); // the last word may overlap the one before
    }
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A dotted path below the globals ("Network.OnSocket": field OnSocket of global table
// Network), given whole or as the part before a dot and the part after it, so that callers
// holding the two halves need not join them on every call.
class DottedName {
public:
    DottedName(std::string_view whole) : m_Head(whole) {}
    DottedName(const char* whole) : m_Head(whole) {}
    DottedName(const std::string& whole) : m_Head(whole) {}
    DottedName(std::string_view head, std::string_view tail) : m_Head(head), m_Tail(tail), m_Split(true) {}

    std::string Joined() const;
    // The dot-separated parts, in order.
    std::vector<std::string_view> Parts() const;
    // FNV-1a over the joined text: names are short, and this is on every call by name.
    size_t Hash() const;
    bool Equals(std::string_view joined) const {
        if (!m_Split) return joined.size() == m_Head.size() && SameBytes(joined.data(), m_Head.data(), m_Head.size());
        return joined.size() == m_Head.size() + 1 + m_Tail.size() && joined[m_Head.size()] == '.' &&
               SameBytes(joined.data(), m_Head.data(), m_Head.size()) &&
               SameBytes(joined.data() + m_Head.size() + 1, m_Tail.data(), m_Tail.size());
    }

private:
    std::string_view m_Head, m_Tail;
    bool m_Split = false;
};

// The parts of dotted names as Lua strings held in the registry, so a name looked up again
// costs no string interning. Bounded: it starts over past a few hundred names.
class DottedNameCache {
public:
    // Registry references of the parts of `name` ("a.b" -> "a", "b").
    const std::vector<int>& Parts(lua_State* L, const DottedName& name) {
        if (m_Last && name.Equals(m_Last->first)) return m_Last->second; // the same name again
        return Find(L, name);
    }
    void Clear(lua_State* L);

private:
    const std::vector<int>& Find(lua_State* L, const DottedName& name);
    struct Hash {
        using is_transparent = void;
        size_t operator()(const std::string& s) const { return DottedName(s).Hash(); }
        size_t operator()(const DottedName& n) const { return n.Hash(); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const { return a == b; }
        bool operator()(const DottedName& n, const std::string& s) const { return n.Equals(s); }
        bool operator()(const std::string& s, const DottedName& n) const { return n.Equals(s); }
    };
    std::unordered_map<std::string, std::vector<int>, Hash, Equal> m_Parts;
    const std::pair<const std::string, std::vector<int>>* m_Last = nullptr; // most recent lookup
};

// Pushes the value at `name` below the globals, or nil when a step is missing or not
// indexable. Plain tables are read raw; when a step needs a metamethod the lookup is redone
// with ordinary indexing in protected mode (an error there gives nil).
// `lookupRef` is the registry reference of DottedLookup. Returns the pushed value's type.
int PushDotted(lua_State* L, DottedNameCache& names, const DottedName& name, int lookupRef);

// Lua C function: DottedLookup(part, part, ...) -> value, with ordinary (metamethod)
// indexing.
int DottedLookup(lua_State* L);

} // namespace velmor::platform::lua
