#include "host/core/AppView.h"

#include "host/core/NotiConst.h"

namespace velmor {

void AppView::OnCreate() {
    const std::vector<std::string> names{NotiConst::UPDATE_MESSAGE, NotiConst::UPDATE_EXTRACT, NotiConst::UPDATE_DOWNLOAD,
                                         NotiConst::UPDATE_PROGRESS};
    RemoveMessage(this, names);
    RegisterMessage(this, names);
}

void AppView::OnMessage(IMessage& message) {
    if (!message.Body().has_value()) return; // no body: the text stays
    std::lock_guard lock(m_Mutex);
    m_Message = BodyText(message.Body());
}

std::string AppView::StatusText() const {
    std::lock_guard lock(m_Mutex);
    return m_Message;
}

} // namespace velmor
