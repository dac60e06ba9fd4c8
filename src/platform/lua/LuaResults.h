#pragma once
// The results of a call into Lua, returned by value: up to four are held inline, so the
// usual call (a few results) allocates nothing; more go to the heap. Reads as a sequence of
// LuaValue (size, [], iteration) and converts to LuaValue::Array where one is wanted.
#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace velmor::platform::lua {

class LuaResults {
public:
    static constexpr size_t kInline = 4;
    using value_type = LuaValue;
    using iterator = LuaValue*;
    using const_iterator = const LuaValue*;
    using size_type = size_t;

    // Room for `capacity` results; more than kInline go to the heap at once.
    explicit LuaResults(size_t capacity = 0) : m_OnHeap(capacity > kInline) {
        if (m_OnHeap) m_Heap.reserve(capacity);
    }
    // The same, then `fill(*this)` adds the results.
    template <class Fill>
    LuaResults(size_t capacity, Fill&& fill) : LuaResults(capacity) {
        fill(*this);
    }
    LuaResults(const LuaResults& other) : m_OnHeap(other.m_OnHeap) {
        if (m_OnHeap) m_Heap = other.m_Heap;
        else
            for (const LuaValue& v : other) Emplace(v);
    }
    LuaResults(LuaResults&& other) noexcept : m_OnHeap(other.m_OnHeap) {
        if (m_OnHeap) m_Heap = std::move(other.m_Heap);
        else
            for (LuaValue& v : other) Emplace(std::move(v));
    }
    LuaResults& operator=(LuaResults other) noexcept {
        if (this != &other) {
            this->~LuaResults();
            new (this) LuaResults(std::move(other));
        }
        return *this;
    }
    ~LuaResults() {
        // Nil, booleans and numbers hold nothing to release: their storage is simply dropped.
        for (size_t i = 0; i < m_InlineSize; ++i)
            if (m_Inline[i].GetKind() > LuaValue::Kind::Integer) m_Inline[i].~LuaValue();
    }

    // Adds a result, constructed in place from `args`.
    template <class... Args>
    LuaValue& Emplace(Args&&... args) {
        if (!m_OnHeap && m_InlineSize == kInline) MoveToHeap();
        if (m_OnHeap) return m_Heap.emplace_back(std::forward<Args>(args)...);
        return *new (&m_Inline[m_InlineSize++]) LuaValue(std::forward<Args>(args)...);
    }

    size_t size() const { return m_OnHeap ? m_Heap.size() : m_InlineSize; }
    bool empty() const { return size() == 0; }
    LuaValue* data() { return m_OnHeap ? m_Heap.data() : m_Inline; }
    const LuaValue* data() const { return m_OnHeap ? m_Heap.data() : m_Inline; }
    LuaValue& operator[](size_t i) { return data()[i]; }
    const LuaValue& operator[](size_t i) const { return data()[i]; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    operator LuaValue::Array() const { return LuaValue::Array(begin(), end()); }
    friend bool operator==(const LuaResults& a, const LuaValue::Array& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void MoveToHeap() {
        m_Heap.reserve(2 * kInline);
        for (size_t i = 0; i < m_InlineSize; ++i) {
            m_Heap.push_back(std::move(m_Inline[i]));
            m_Inline[i].~LuaValue();
        }
        m_InlineSize = 0;
        m_OnHeap = true;
    }

    // Constructed one by one as results arrive; only the first m_InlineSize are alive.
    union {
        LuaValue m_Inline[kInline];
    };
    size_t m_InlineSize = 0;
    bool m_OnHeap;
    std::vector<LuaValue> m_Heap;
};

} // namespace velmor::platform::lua
