#pragma once
// WrapScroll: a strip of item views dragged along one axis whose items form a ring. Each
// drag step that carries the strip past its first or last item moves the item at the far
// end to the near end (one item per step) and shifts the strip back by that item's extent
// plus the gap, so the wrap cannot be seen. A release jumps so that the current item, or
// its neighbour when the drag went more than half the viewport, sits at the leading edge,
// and the listener hears of the item now current. Scripts bring an item to the leading
// edge by index, object or name, at once or with the golf swing (horizontal lists).
//
// The template sets content (the moving strip, parent of every item; items anchored at its
// top-left) and viewport; a widget created without either logs one error naming the object
// and the field, and does nothing. A content position of 0 on the axis shows the first item
// at the viewport's top (vertical) or left (horizontal) edge.
//
// Ownership: the item-change listener is the widget's; a replaced one is released at once,
// the last one when the widget is destroyed. Mid and end functions of a golf swing are
// released right after their call (or with the swing, if it never reaches them).
// Main thread only.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/ui/EventHandlers.h"
#include "platform/lua/LuaReference.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

class WrapScroll : public platform::Component,
                   public platform::BeginDragHandler,
                   public platform::DragHandler,
                   public platform::EndDragHandler {
public:
    using LuaFunction = platform::lua::LuaFunction;
    using PointerEventData = platform::PointerEventData;

    // Any other value makes layout, dragging, snapping and scrolling move nothing.
    enum class WrapScrollType { Vertival = 0, Horizontal = 1 };
    // None jumps at once; Golf swings (horizontal lists; vertical ones jump). A negative
    // value jumps too; 2 or more moves nothing.
    enum class WrapScrollAnimateType { None = 0, Golf = 1 };

    const char* KindName() const override { return "WrapScroll"; }

    platform::Ref<platform::UIRectangle> content;
    platform::Ref<platform::UIRectangle> viewport;
    WrapScrollType scrollType = WrapScrollType::Vertival;
    // Display order: index 0 is the top (vertical) or left (horizontal) item.
    std::vector<platform::Ref<platform::UIRectangle>> m_listElts;
    bool enableDrag = true;

    float Padding() const { return m_fPadding; }
    void SetPadding(float padding) { m_fPadding = padding; }

    // Re-parents the object under content keeping its world position and appends its
    // rectangle; no layout. An object without a rectangle is skipped.
    void AddListItem(platform::SceneObject* rtElt);
    // Lays the items out along the axis and sizes the content (0 for an empty list).
    void ArrageItems();
    // Destroys every item's object, last first; index, position and content size stay.
    void ClearItems();
    void SetItemsChangeListener(LuaFunction luaFunc);
    // Out of [0, item count): nothing happens at all.
    void ScrollToIndex(int nIndex, WrapScrollAnimateType animateType = WrapScrollAnimateType::None,
                       float duration = 2.0f, LuaFunction scrollMidFunc = {}, LuaFunction scrollEndFunc = {});
    void ScrollToItem(platform::SceneObject* rtItem, WrapScrollAnimateType animateType = WrapScrollAnimateType::None,
                      float duration = 2.0f, LuaFunction scrollMidFunc = {}, LuaFunction scrollEndFunc = {});
    void ScrollToItem(const std::string& name, WrapScrollAnimateType animateType = WrapScrollAnimateType::None,
                      float duration = 2.0f, LuaFunction scrollMidFunc = {}, LuaFunction scrollEndFunc = {});

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    // One drag step: moves the content by `delta` on the axis, then wraps at most one item.
    // Returns the content position after it. An empty list moves nothing.
    platform::Vec2 OnScrollValueChanged(platform::Vec2 delta);

    int CurrentIndex() const { return m_nCurIndex; }
    platform::Vec2 ViewportSize() const { return m_rectViewPort; }


protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    bool Ready() const;
    platform::Vec3 ContentPosition() const;
    void SetContentPosition(platform::Vec3 p);
    void MoveScroll(platform::Vec2 delta);
    void DropDestroyedItems();
    platform::UIRectangle* PopBottom();
    platform::UIRectangle* PushCeil();
    float Extent(const platform::UIRectangle& r) const;
    void StartGolf(platform::UIRectangle& target, float duration, LuaFunction mid, LuaFunction end);
    void Log(const std::string& msg);
    template <class Match>
    void ScrollToFirst(Match&& match, WrapScrollAnimateType animateType, float duration, LuaFunction mid,
                       LuaFunction end);

    platform::Vec2 m_posBegin{};
    platform::Vec2 m_rectViewPort{};
    int m_nCurIndex = 0;
    float m_fPadding = 0;
    LuaFunction m_luaOnItemChanged;
    bool m_Misconfigured = false;
};

} // namespace velmor
