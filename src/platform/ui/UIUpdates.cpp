#include "platform/ui/UIUpdates.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace velmor::platform {

UIUpdates::UIUpdates(Engine& engine)
    : m_Engine(engine), m_DefaultMaterial(std::make_shared<Material>(Material::kDefaultUIShader)) {
    m_DefaultMaterial->SetName("Default UI Material");
    m_Hook = engine.AddFrameHook(Engine::HookPoint::AfterLateUpdate, [this] { Update(); });
}

UIUpdates::~UIUpdates() { m_Engine.RemoveFrameHook(m_Hook); }

void UIUpdates::Queue(Graphic& graphic) {
    if (graphic.m_Queued) return;
    graphic.m_Queued = true;
    graphic.m_QueueSlot = m_Dirty.size();
    m_Dirty.push_back(&graphic);
    ++m_QueuedCount;
}

void UIUpdates::Forget(Graphic& graphic) {
    // A queued graphic holds one slot, in the queue or (destroyed by another's rebuild) in the
    // list being walked: blank it, so that destroying N queued graphics costs N, not N².
    const size_t slot = graphic.m_QueueSlot;
    if (slot < m_Dirty.size() && m_Dirty[slot] == &graphic) {
        m_Dirty[slot] = nullptr;
        --m_QueuedCount;
    } else if (slot < m_Rebuilding.size() && m_Rebuilding[slot] == &graphic) {
        m_Rebuilding[slot] = nullptr;
    }
    graphic.m_Queued = false;
}

void UIUpdates::AddCanvas(Canvas& canvas) {
    for (const auto& c : m_Canvases)
        if (c == &canvas) return;
    m_Canvases.emplace_back(&canvas);
}

void UIUpdates::RemoveCanvas(Canvas& canvas) {
    std::erase_if(m_Canvases, [&](const Ref<Canvas>& c) { return c == &canvas || c == nullptr; });
}

void UIUpdates::Update() {
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (Canvas* c = m_Canvases[i].Get()) c->Refresh();
    // A rebuild may dirty other graphics (an effect touching its neighbour): loop until calm,
    // with a bound so a pair that keeps dirtying each other cannot hang the frame.
    for (int round = 0; round < 4 && !m_Dirty.empty(); ++round) {
        m_Rebuilding.swap(m_Dirty);
        m_QueuedCount = 0;
        for (m_RebuildAt = 0; m_RebuildAt < m_Rebuilding.size(); ++m_RebuildAt) {
            Graphic* g = m_Rebuilding[m_RebuildAt];
            if (!g) continue;
            g->m_Queued = false;
            if (g->IsDirty() && !g->IsDestroyed()) g->Rebuild();
        }
        m_Rebuilding.clear();
        m_RebuildAt = 0;
    }
}

} // namespace velmor::platform
