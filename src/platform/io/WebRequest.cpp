/*
 * Holds a request's result and completion logic, while the driver moves the transfer along.
 */
#include "platform/io/WebRequest.h"

#include "platform/io/WebRequestDriver.h"

namespace velmor::platform {

WebRequest::~WebRequest() {
    // The driver holds a reference while the request is in flight, so by now it is detached.
}

float WebRequest::Progress() const {
    if (m_Done) return 1.0f;
    if (m_ContentLength <= 0) return 0.0f;
    double share = static_cast<double>(m_Data.size()) / static_cast<double>(m_ContentLength);
    // Stays below 1 until the request is done: 500 of 1000 bytes gives 0.5, and all 1000 still
    // give 0.999.
    return share >= 1.0 ? 0.999f : static_cast<float>(share);
}

std::string WebRequest::Text() const { return files::StripByteOrderMark(std::string(m_Data.begin(), m_Data.end())); }

Image WebRequest::DecodedImage() const { return DecodeImage(m_Data.data(), m_Data.size()); }

void WebRequest::OnDone(std::function<void(WebRequest&)> fn) {
    if (m_Done) {
        if (fn) fn(*this);
        return;
    }
    // There is one slot, so a later callback replaces an earlier one.
    m_OnDone = std::move(fn);
}

void WebRequest::Abort() {
    if (m_Done) return;
    if (m_Driver) m_Driver->Abort(*this);
    else Finish("Request aborted");
}

void WebRequest::Finish(std::string error) {
    if (m_Done) return;
    m_Done = true;
    m_Error = std::move(error);
    m_Body.clear();
    m_Body.shrink_to_fit();
    // The callback is moved out first, so it runs once and may itself call OnDone, which then runs
    // at once.
    if (auto fn = std::move(m_OnDone)) {
        m_OnDone = nullptr;
        fn(*this);
    }
}

} // namespace velmor::platform
