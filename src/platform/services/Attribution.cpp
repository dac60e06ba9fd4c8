/*
 * Records the calls made and forwards conversion events to one receiver, either at once through
 * DeliverConversionData or from the profile through a task that Start posts to the engine.
 * Initialize has to come before Start, because that task reads the profile through the engine
 * pointer stored there.
 */
#include "platform/services/Attribution.h"

#include "platform/engine/Engine.h"
#include "platform/services/ServiceSettings.h"

namespace velmor::platform::services {

Attribution::~Attribution() { *m_Self = nullptr; }

void Attribution::Initialize(Engine& engine, const std::string& devKey, const std::string& storeId,
                             AttributionReceiver* receiver) {
    m_Calls.push_back("Initialize");
    m_Engine = &engine;
    m_DevKey = devKey;
    m_StoreId = storeId;
    m_Receiver = receiver;
}

void Attribution::Start() {
    m_Calls.push_back("Start");
    // A Start before Initialize is recorded but leaves m_Started false, so a later Start still
    // works. Once started, further calls post nothing.
    if (!m_Engine || m_Started) return;
    m_Started = true;
    std::weak_ptr<Attribution*> self = m_Self;
    m_Engine->PostInput([self] {
        if (auto s = self.lock(); s && *s) (*s)->DeliverScripted();
    });
}

void Attribution::DeliverConversionData(const std::string& conversionData) {
    if (m_Receiver) m_Receiver->onConversionDataSuccess(conversionData);
}

void Attribution::DeliverScripted() {
    nlohmann::json settings = SettingsOf(m_Engine->Profile(), "attribution");
    // The receiver is tested again for each event, since a callback may detach it through
    // SetReceiver.
    if (auto text = TextField(settings, "conversionData"); text && m_Receiver) m_Receiver->onConversionDataSuccess(*text);
    if (auto text = TextField(settings, "conversionError"); text && m_Receiver) m_Receiver->onConversionDataFail(*text);
    if (auto text = TextField(settings, "appOpenAttribution"); text && m_Receiver) m_Receiver->onAppOpenAttribution(*text);
    if (auto text = TextField(settings, "appOpenError"); text && m_Receiver) m_Receiver->onAppOpenAttributionFailure(*text);
}

} // namespace velmor::platform::services
