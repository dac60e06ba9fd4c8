#include "host/core/Base.h"

#include "host/core/AppFacade.h"

namespace velmor {

AppFacade& Base::facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return *m_Facade;
}

void Base::RegisterMessage(IView* view, const std::vector<std::string>& messageList) {
    if (messageList.empty()) return;
    Controller::Instance().RegisterViewCommand(view, messageList);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& messageList) {
    if (messageList.empty()) return;
    Controller::Instance().RemoveViewCommand(view, messageList);
}

} // namespace velmor
