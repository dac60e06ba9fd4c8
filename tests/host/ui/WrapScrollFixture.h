#pragma once
// A wrap list in a viewport 300 x 300 whose items are 100 x 100 (gap 0 unless asked), with
// the widget bound to the Lua global `wrap`. Drags are real pointer gestures aimed at the
// viewport: a press, one move per frame by each given delta, the release a frame later.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/ui/UiAppFixture.h"
#include "host/ui/WrapScroll.h"
#include "platform/input/EventSystem.h"
#include "support/Gestures.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaValue.h"

namespace velmor {

class WrapScrollTest : public UiAppTest {
protected:
    using Type = WrapScroll::WrapScrollType;
    using Vec2 = platform::Vec2;

    platform::SceneObject* view = nullptr;
    platform::UIRectangle* strip = nullptr;
    WrapScroll* wrap = nullptr;
    std::vector<platform::SceneObject*> items;

    static platform::UIRectangle* TopLeft(platform::SceneObject* o, Vec2 size) {
        auto* r = o->AddComponent<platform::UIRectangle>();
        r->SetAnchorMin({0, 1});
        r->SetAnchorMax({0, 1});
        r->SetPivot({0, 1});
        r->SetSizeDelta(size);
        r->SetAnchoredPosition({0, 0});
        return r;
    }

    // `withContent` false leaves the template's content field out.
    void Build(Type type, int count, float gap = 0, bool withContent = true) {
        view = scene().CreateObject("View");
        auto* viewRect = TopLeft(view, {300, 300});
        strip = TopLeft(scene().CreateObject("Strip", view), {100, 100});
        view->SetActive(false); // as a template builds it: fields first, then creation
        wrap = view->AddComponent<WrapScroll>();
        if (withContent) wrap->content = platform::Ref<platform::UIRectangle>(strip);
        wrap->viewport = platform::Ref<platform::UIRectangle>(viewRect);
        wrap->scrollType = type;
        wrap->SetPadding(gap);
        view->SetActive(true);
        lua->GetLuaState()->SetGlobal("wrap", platform::lua::LuaValue::Object(wrap));
        for (int i = 0; i < count; ++i) {
            platform::SceneObject* item = scene().CreateObject("I" + std::to_string(i));
            TopLeft(item, {100, 100});
            items.push_back(item);
            wrap->AddListItem(item);
        }
        wrap->ArrageItems();
        Run("wrap:SetItemsChangeListener(function(o) note(o.name) end)");
    }

    platform::Gesture DragGesture(const std::vector<Vec2>& deltas) { return test::DragGesture(view, {500, 500}, deltas); }
    void Drag(const std::vector<Vec2>& deltas) {
        engine().Service<platform::EventSystem>().AddGesture(DragGesture(deltas));
        engine().StepFrames(static_cast<int64_t>(deltas.size()) + 3);
    }
    // A first move past the drag threshold, then steps of `step` until `total` is covered.
    static std::vector<Vec2> Steps(Vec2 total, float step) {
        std::vector<Vec2> out;
        float length = std::max(std::fabs(total.x), std::fabs(total.y));
        float done = 0;
        while (done < length) {
            float s = std::min(done == 0 ? std::max(step, 20.0f) : step, length - done);
            out.push_back(total * (s / length));
            done += s;
        }
        return out;
    }

    // The names of the items in list order.
    std::string Order() {
        std::string s;
        for (auto& r : wrap->m_listElts) s += (s.empty() ? "" : ",") + r->Owner().Name();
        return s;
    }
    float ContentX() { return strip->LocalPosition().x; }
    float ContentY() { return strip->LocalPosition().y; }
    // Where an item stands relative to the viewport's top-left corner.
    Vec2 Placed(const std::string& name) {
        platform::Vec3 p = scene().Find("View")->Find("Strip/" + name)->Position() - view->Position();
        return {p.x, p.y};
    }
};

} // namespace velmor
