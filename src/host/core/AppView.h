#pragma once
#include <mutex>
#include <string>

#include "host/core/View.h"

namespace velmor {

// The status view: keeps the text form of the last body of the update notifications as its
// status text. The headless player shows nothing; the text is readable (and logged by tools).
class AppView : public View {
public:
    const char* KindName() const override { return "AppView"; }
    void OnMessage(IMessage& message) override;
    // Update notifications may come from the worker thread.
    std::string StatusText() const;

protected:
    void OnCreate() override;

private:
    mutable std::mutex m_Mutex;
    std::string m_Message;
};

} // namespace velmor
