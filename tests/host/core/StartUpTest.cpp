// Start-up: the entry component, the command registrations and the managers in order.
#include <gtest/gtest.h>

#include "host/core/AppFacade.h"
#include "host/core/AppView.h"
#include "host/core/Main.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/network/NetworkManager.h"
#include "host/resources/ObjectPoolManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/resources/TimerManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/GameManager.h"
#include "host/startup/ThreadManager.h"
#include "support/AppFixture.h"

using namespace velmor;

namespace {

// Boots a small scene by hand: the objects start-up looks for, then one with Main, then a single
// engine step that runs start-up. After that the managers are components of the GameManager
// object, AppFacade finds them by name, and the tests read the outcome through the facade, the
// scene and the log. SetUp makes only the application, so a test can leave an object out and see
// how start-up copes.
class StartUpTest : public test::AppTest {
protected:
    void SetUp() override { MakeApp(); }
    // The first scene: the managers' object and the entry component.
    void BootFirstScene(bool withGenerator = true) {
        scene().CreateObject("GameManager");
        // No AppView is added here, yet the status tests find one on this object after booting:
        // start-up puts it there.
        if (withGenerator) scene().CreateObject("GlobalGenerator");
        scene().CreateObject("Main")->AddComponent<Main>();
        engine().Step(); // Main is first enabled before its first frame
    }
};

// A component with no behaviour of its own, through which a test can call the manager accessors
// inherited from Base.
class Probe : public Base {
public:
    using Base::RegisterMessage;
};

TEST_F(StartUpTest, StartUpRunsOnceAndLeavesTheSocketCommand) {
    BootFirstScene();
    auto& facade = AppFacade::Instance();
    // With no command left under this name, sending it again cannot run start-up a second time.
    EXPECT_FALSE(facade.HasCommand("StartUp"));
    EXPECT_TRUE(facade.HasCommand("DispatchMessage"));
}

TEST_F(StartUpTest, ManagersAreAddedInTheFixedOrderUnderTheirNames) {
    BootFirstScene();
    platform::SceneObject* gm = Facade::AppGameManager();
    ASSERT_NE(gm, nullptr);
    // The last entry is a component kind that shares its name with the object all nine sit on.
    const std::vector<std::string> kinds{"LuaManager",        "PanelManager",     "SoundManager",
                                         "TimerManager",      "NetworkManager",   "ResourceManager",
                                         "ThreadManager",     "ObjectPoolManager", "GameManager"};
    // Only the first nine components are fixed; others may follow them. The assertion also keeps
    // ComponentAt below within range.
    ASSERT_GE(gm->ComponentCount(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_STREQ(gm->ComponentAt(i)->KindName(), kinds[i].c_str()) << i;
    auto& f = AppFacade::Instance();
    EXPECT_NE(f.GetManager<LuaManager>(ManagerName::Lua), nullptr);
    EXPECT_NE(f.GetManager<TimerManager>("TimeManager"), nullptr);
    EXPECT_EQ(f.GetManager<TimerManager>("TimerManager"), nullptr) << "the timer manager is registered as TimeManager";
    // A name held by a manager of another type throws, while a name nobody holds, as in the check
    // above, gives null.
    EXPECT_THROW(f.GetManager<SoundManager>(ManagerName::Lua), InvalidCastError);
}

TEST_F(StartUpTest, BaseAccessorsCacheAndRefreshManagers) {
    BootFirstScene();
    auto* probe = scene().CreateObject("probe")->AddComponent<Probe>();
    TimerManager* timer = probe->TimerManager();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(probe->TimerManager(), timer);
    EXPECT_NE(probe->LuaManager(), nullptr);
    EXPECT_NE(probe->ObjPoolManager(), nullptr);
    // This destroys the component whose pointer the probe got above. The accessor has to notice
    // that and ask the facade again, which now has nothing under the name, so the answer is null
    // and not the old pointer.
    AppFacade::Instance().RemoveManager(ManagerName::Timer);
    EXPECT_EQ(probe->TimerManager(), nullptr) << "a destroyed manager is asked for again";
}

TEST_F(StartUpTest, AddManagerKeepsAnOccupiedName) {
    BootFirstScene();
    auto& f = AppFacade::Instance();
    auto* before = f.GetManager<SoundManager>(ManagerName::Sound);
    size_t components = Facade::AppGameManager()->ComponentCount();
    f.AddManager<SoundManager>(ManagerName::Sound);
    EXPECT_EQ(f.GetManager<SoundManager>(ManagerName::Sound), before);
    // An unchanged count shows that the refused call did not leave a second, unregistered
    // SoundManager on the object.
    EXPECT_EQ(Facade::AppGameManager()->ComponentCount(), components);
}

TEST_F(StartUpTest, StatusViewKeepsTheLastBodyText) {
    BootFirstScene();
    auto* view = scene().Find("GlobalGenerator")->GetComponent<AppView>();
    ASSERT_NE(view, nullptr);
    auto& f = AppFacade::Instance();
    f.SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string("解包完成!!!"));
    f.SendMessageCommand(NotiConst::UPDATE_EXTRACT);
    EXPECT_EQ(view->StatusText(), "解包完成!!!") << "a notification without a body leaves the text";
    // Another notification name writes to the same text, so the last body wins whichever of these
    // names carried it.
    f.SendMessageCommand(NotiConst::UPDATE_PROGRESS, std::string("12 kb/s"));
    EXPECT_EQ(view->StatusText(), "12 kb/s");
}

TEST_F(StartUpTest, DestroyedViewIsSkipped) {
    BootFirstScene();
    auto& f = AppFacade::Instance();
    auto* generator = scene().Find("GlobalGenerator");
    auto* gone = generator->GetComponent<AppView>();
    // This view comes after the generator's, so a notification meets the destroyed view first. If
    // dispatch stopped or threw there, "after" would never get here.
    auto* live = scene().CreateObject("SecondStatus")->AddComponent<AppView>();
    f.SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string("before"));
    scene().DestroyImmediate(generator);
    // The destroyed view's memory lasts until the end of the frame, so it can still be read.
    f.SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string("after"));
    EXPECT_EQ(gone->StatusText(), "before") << "the destroyed view heard nothing more";
    EXPECT_EQ(live->StatusText(), "after") << "the views after it still hear the notification";
    EXPECT_TRUE(Logged(platform::LogType::Exception).empty());
}

TEST_F(StartUpTest, MissingManagersObjectIsReportedNotACrash) {
    scene().CreateObject("Main")->AddComponent<Main>();
    engine().Step();
    auto errors = Logged(platform::LogType::Error);
    // Exactly one error is expected: start-up reports the absent object once instead of failing
    // again for each manager.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("GameManager"), std::string::npos);
    EXPECT_EQ(AppFacade::Instance().Lookup(ManagerName::Lua), nullptr);
}

TEST_F(StartUpTest, AppGameManagerIsLookedUpAgainAfterDestruction) {
    auto* first = scene().CreateObject("GameManager");
    EXPECT_EQ(Facade::AppGameManager(), first);
    // A pointer remembered from the call above is dead from here on, so the next call has to find
    // the new object that bears the same name.
    scene().DestroyImmediate(first);
    auto* second = scene().CreateObject("GameManager");
    EXPECT_EQ(Facade::AppGameManager(), second);
}

} // namespace
