#pragma once
// Components in creation order, each knowing its slot in the list: removal clears the slot
// in O(1) and the holes are swept out later, in one pass that gives every component its new
// slot. The engine keeps one list per per-frame hook (only the components that still answer
// it) and one of the components waiting for their OnStart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::platform {

class Component;

class ComponentList {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // `slotOf(c)` is where a component keeps its slot in this list.
    using SlotOf = uint32_t& (*)(Component*);
    explicit ComponentList(SlotOf slotOf) : m_SlotOf(slotOf) {}

    // `on`: whether the walk calls it now (live and started), kept here so that the walk
    // skips the others without touching them.
    struct Entry {
        Component* component;
        bool on;
    };

    size_t Size() const { return m_Items.size(); }
    Component* operator[](size_t i) const { return m_Items[i].component; }
    bool On(size_t i) const { return m_Items[i].on; }
    bool Contains(Component* c) const { return m_SlotOf(c) != kNone; }

    void Add(Component* c, bool on = false) {
        if (Contains(c)) return;
        m_SlotOf(c) = static_cast<uint32_t>(m_Items.size());
        m_Items.push_back({c, on});
    }
    void SetOn(Component* c, bool on) {
        if (const uint32_t slot = m_SlotOf(c); slot != kNone) m_Items[slot].on = on;
    }
    void Remove(Component* c) {
        uint32_t& slot = m_SlotOf(c);
        if (slot == kNone) return;
        m_Items[slot] = {nullptr, false};
        slot = kNone;
        ++m_Holes;
    }
    // Sweeps the holes out once they are a quarter of the list (or always), keeping the order.
    // Never while the list is being walked.
    void Compact(bool always = false) {
        if (m_Holes == 0 || (!always && m_Holes * 4 < m_Items.size() + 64)) return;
        size_t j = 0;
        for (const Entry& e : m_Items) {
            if (!e.component) continue;
            m_SlotOf(e.component) = static_cast<uint32_t>(j);
            m_Items[j++] = e;
        }
        m_Items.resize(j);
        m_Holes = 0;
    }
    // Reorders by `key` (creation order), holes swept out first.
    template <class Key>
    void SortBy(Key key) {
        Compact(true);
        std::stable_sort(m_Items.begin(), m_Items.end(),
                         [&](const Entry& a, const Entry& b) { return key(a.component) < key(b.component); });
        for (size_t i = 0; i < m_Items.size(); ++i) m_SlotOf(m_Items[i].component) = static_cast<uint32_t>(i);
    }

private:
    SlotOf m_SlotOf;
    std::vector<Entry> m_Items;
    size_t m_Holes = 0;
};

} // namespace velmor::platform
