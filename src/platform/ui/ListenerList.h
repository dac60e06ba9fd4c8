#pragma once
// The listeners of a control (a button's clicks, a toggle's and a scroll view's value
// changes): they run in the order they were added, each run on a snapshot (a listener may add
// or remove listeners; the change applies to the next run), and a run stops as soon as a
// listener destroys the control that owns the list.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"

namespace velmor::platform {

template <class... Args>
class ListenerList {
public:
    using Listener = std::function<void(Args...)>;
    using Id = int;

    Id Add(Listener listener) {
        const Id id = m_NextId++;
        m_Slots.push_back({id, std::move(listener)});
        return id;
    }
    void Remove(Id id) {
        std::erase_if(m_Slots, [id](const Slot& s) { return s.id == id; });
    }
    void Clear() { m_Slots.clear(); }
    std::size_t Count() const { return m_Slots.size(); }
    bool Empty() const { return m_Slots.empty(); }

    // Runs every listener with `args` while `owner` lives.
    void Run(Component& owner, Args... args) const {
        const auto snapshot = m_Slots;
        Ref<Component> self(&owner);
        for (const Slot& s : snapshot) {
            if (!self) break;
            s.fn(args...);
        }
    }

private:
    struct Slot {
        Id id;
        Listener fn;
    };
    std::vector<Slot> m_Slots;
    Id m_NextId = 1;
};

} // namespace velmor::platform
