#pragma once
// The install-attribution service, simulated. After Start, the simulated attribution server
// "answers" in the next frame, on the main thread: each event that the profile scripts is
// delivered once to the receiver, in this order: conversion data, conversion failure,
// app-open attribution, app-open failure.
//
// Profile settings (services.attribution), every one optional:
//   {"conversionData": text or JSON, "conversionError": text,
//    "appOpenAttribution": text or JSON, "appOpenError": text}
// A JSON value that is not a string is delivered as its compact JSON text.
//
// Main thread only. One instance per application.
#include <memory>
#include <string>
#include <vector>

namespace velmor::platform {
class Engine;
}

namespace velmor::platform::services {

// The receiver role: whoever the service reports conversion events to.
class AttributionReceiver {
public:
    virtual ~AttributionReceiver() = default;
    virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
    virtual void onConversionDataFail(const std::string& error) = 0;
    virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
    virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

class Attribution {
public:
    Attribution() = default;
    ~Attribution();
    Attribution(const Attribution&) = delete;
    Attribution& operator=(const Attribution&) = delete;

    // Sets up the service with the developer key and the store identifier (installation
    // settings, never logged) and the receiver of its events (none: events are dropped).
    void Initialize(Engine& engine, const std::string& devKey, const std::string& storeId,
                    AttributionReceiver* receiver);
    // Records the install; the scripted events follow in the next frame. Needs Initialize.
    void Start();
    // A receiver going away detaches itself; later events are dropped.
    void SetReceiver(AttributionReceiver* receiver) { m_Receiver = receiver; }

    // The simulated server pushing conversion data now (tools and tests).
    void DeliverConversionData(const std::string& conversionData);

    // --- what the simulated back end recorded ----------------------------------------------
    bool Initialized() const { return m_Engine != nullptr; }
    bool Started() const { return m_Started; }
    const std::string& DevKey() const { return m_DevKey; }
    const std::string& StoreId() const { return m_StoreId; }
    AttributionReceiver* Receiver() const { return m_Receiver; }
    // "Initialize", "Start", in call order.
    const std::vector<std::string>& Calls() const { return m_Calls; }

private:
    void DeliverScripted();

    Engine* m_Engine = nullptr;
    AttributionReceiver* m_Receiver = nullptr;
    std::string m_DevKey;
    std::string m_StoreId;
    bool m_Started = false;
    std::vector<std::string> m_Calls;
    // Lets a queued delivery find out that the service is gone.
    std::shared_ptr<Attribution*> m_Self = std::make_shared<Attribution*>(this);
};

} // namespace velmor::platform::services
