#pragma once
// A viewport through which the player drags a larger content rectangle.
//
// The content is a UI rectangle below the viewport (by default the scroll view's own
// rectangle); its position is its object's local position. Dragging moves the content with
// the pointer on the axes that are on. Past the content's edges, movement is
//   Unrestricted: free;  Clamped: stopped at the edge;
//   Elastic: stretched (the further past, the harder) and sprung back after release, in about
//            `elasticity` seconds.
// After a release with inertia on, the content keeps the velocity of the drag and slows by
// `decelerationRate` (the fraction of velocity kept per second). Movement after release runs
// in the late step on unscaled time (a paused game still scrolls). Positions and velocities
// are in UI units of the viewport's space (the pointer is brought there through the
// canvas and the viewport's placement).
//
// Normalized positions: 0 shows the content's left (bottom) end, 1 its right (top) end.
// Value-changed listeners get the normalized position after each frame in which the
// content moved or either rectangle changed.
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/ListenerList.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

class ScrollView : public Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    using Listener = ListenerList<Vec2>::Listener; // gets the normalized position
    using ListenerId = ListenerList<Vec2>::Id;

    const char* KindName() const override { return "ScrollView"; }

    Ref<UIRectangle> content;
    Ref<UIRectangle> viewport; // none: the scroll view's own rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;

    Vec2 Velocity() const { return m_Velocity; }
    void SetVelocity(Vec2 v) { m_Velocity = v; }
    void StopMovement() { m_Velocity = {}; }
    bool IsDragging() const { return m_Dragging; }

    float HorizontalNormalizedPosition();
    float VerticalNormalizedPosition();
    Vec2 NormalizedPosition() { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    void SetNormalizedPosition(Vec2 value) {
        SetNormalizedPosition(value.x, 0);
        SetNormalizedPosition(value.y, 1);
    }

    ListenerId AddListener(Listener listener) { return m_Listeners.Add(std::move(listener)); }
    void RemoveListener(ListenerId id) { m_Listeners.Remove(id); }
    void RemoveAllListeners() { m_Listeners.Clear(); }

    // The content's bounds and the viewport's, in the viewport's space (after the last
    // update; the content grows to the viewport's size where it is smaller).
    Rect ContentBounds();
    Rect ViewBounds();

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;

private:
    UIRectangle* View();
    bool HasContent() const { return static_cast<bool>(content); }
    Vec2 ContentPosition() const;
    // A screen point in the viewport's local space.
    Vec2 PointerInView(Vec2 screen);
    void SetContentPosition(Vec2 position);
    void UpdateBounds();
    // How far the content must move, after moving it by `delta`, to fill the view.
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetNormalizedPosition(float value, int axis);
    void NotifyIfChanged();

    Vec2 m_Velocity{};
    bool m_Dragging = false;
    bool m_Scrolling = false;
    Vec2 m_PointerStart{};
    Vec2 m_ContentStart{};
    Rect m_ContentBounds{}, m_ViewBounds{};
    Rect m_PrevContentBounds{}, m_PrevViewBounds{};
    Vec2 m_PrevPosition{};
    bool m_HasPrev = false;
    ListenerList<Vec2> m_Listeners;
};

} // namespace velmor::platform
