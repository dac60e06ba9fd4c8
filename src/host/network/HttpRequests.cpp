/*
 * Ties one web request driver to the engine's frame loop: an early-frame hook polls it, and an I/O
 * watch tells the engine whether HTTP transfers are in flight.
 */
#include "host/network/HttpRequests.h"

#include "host/core/AppContext.h"

namespace velmor {

HttpRequests::HttpRequests(AppContext& app) : m_Engine(app.GetEngine()), m_Driver(m_Engine.IoReactor()) {
    m_Driver.SetMaxBodyBytes(platform::MaxResponseBytes(m_Engine.Installation()));
    m_Driver.SetWorkListener([&engine = m_Engine] { engine.NoteWork(); });
    m_PollHook = m_Engine.AddFrameHook(platform::Engine::HookPoint::EarlyFrame, [this] { m_Driver.Poll(); },
                                     [this] { return m_Driver.HasWork(); });
    m_IoWatch = m_Engine.AddIoWatch([this] { return m_Driver.HttpInFlight() > 0; });
}

// Both registrations hold callbacks that capture this, so they are removed here, before m_Driver
// is destroyed.
HttpRequests::~HttpRequests() {
    m_Engine.RemoveFrameHook(m_PollHook);
    m_Engine.RemoveIoWatch(m_IoWatch);
}

platform::WebRequestDriver& HttpRequests::Driver() { return AppContext::Current().State<HttpRequests>().m_Driver; }

} // namespace velmor
