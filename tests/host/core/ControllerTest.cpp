// The notification bus: commands, views, the message text form, and dispatch from threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/core/AppFacade.h"
#include "host/core/Controller.h"
#include "host/core/ControllerCommand.h"
#include "host/core/Message.h"
#include "host/network/SocketEventQueue.h"
#include "support/AppFixture.h"

using namespace velmor;

namespace {

// Each test drives the application's Controller, directly or through AppFacade, then reads what
// arrived: commands count their runs in g_Executed, while views record names or raise a counter of
// their own. The counter is global because the bus is given only a command's type, so a test holds
// no command object to inspect. SetUp zeroes it after making a new application, and it is atomic
// because the threaded test raises it from four threads at once. Views are registered by address
// and live on the test's stack.
std::atomic<int> g_Executed{0};

class CountingCommand : public ControllerCommand {
public:
    void Execute(IMessage&) override { ++g_Executed; }
};

// Does not derive from ControllerCommand. Registering it must still compile and take the name, yet
// sending that name runs nothing.
struct NotACommand {};

class RecordingView : public IView {
public:
    std::vector<std::string> received;
    void OnMessage(IMessage& m) override { received.push_back(m.Name()); }
};

class ControllerTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        g_Executed = 0;
    }
    Controller& controller() { return Controller::Instance(); }
    void Send(const std::string& name) { AppFacade::Instance().SendMessageCommand(name); }
};

TEST_F(ControllerTest, CommandShadowsViewsUntilRemoved) {
    RecordingView view;
    controller().RegisterViewCommand(&view, {"X"});
    Send("X");
    controller().RegisterCommand<CountingCommand>("X");
    Send("X");
    EXPECT_EQ(view.received.size(), 1u) << "a name bound to a command never reaches views";
    EXPECT_EQ(g_Executed, 1);
    controller().RemoveCommand("X");
    Send("X");
    // Removing the command uncovers the view's subscription, which was kept all along: the first
    // send reached the view, the second went to the command, and the third makes 2.
    EXPECT_EQ(view.received.size(), 2u);
    controller().RemoveCommand("X"); // absent: nothing happens
}

TEST_F(ControllerTest, SubscriptionsKeepEachNameOnceInFirstOrder) {
    RecordingView view;
    controller().RegisterViewCommand(&view, {"A", "B", "A"});
    controller().RegisterViewCommand(&view, {"C", "B", "D"});
    EXPECT_EQ(controller().ViewCommands(&view), (std::vector<std::string>{"A", "B", "A", "C", "D"}))
        << "duplicates of the first array stay; later names are appended once";
    // A removal takes one occurrence of each given name: A, B, A, C, D loses its first A and its
    // D, which leaves B, A, C.
    controller().RemoveViewCommand(&view, {"A", "D"});
    EXPECT_EQ(controller().ViewCommands(&view), (std::vector<std::string>{"B", "A", "C"}));
    controller().RemoveViewCommand(&view, {"B", "A", "C"});
    Send("B");
    EXPECT_TRUE(view.received.empty());
    controller().RegisterViewCommand(&view, {"B"});
    Send("B");
    EXPECT_EQ(view.received, (std::vector<std::string>{"B"})) << "the emptied entry stays usable";
}

TEST_F(ControllerTest, ViewsAreCalledInFirstRegistrationOrder) {
    std::vector<int> order;
    struct Ordered : IView {
        std::vector<int>* order;
        int id;
        void OnMessage(IMessage&) override { order->push_back(id); }
    } a, b;
    a.order = b.order = &order;
    a.id = 1;
    b.id = 2;
    // b enters the controller first, under an unrelated name, and a is the first to subscribe to
    // N. N still reaches b (2) before a (1), so the order follows a view's first registration of
    // any name, not its registration for the name sent.
    controller().RegisterViewCommand(&b, {"other"});
    controller().RegisterViewCommand(&a, {"N"});
    controller().RegisterViewCommand(&b, {"N"});
    Send("N");
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(ControllerTest, NonCommandClassAndUnknownNamesDoNothing) {
    controller().RegisterCommand<NotACommand>("N");
    EXPECT_TRUE(controller().HasCommand("N"));
    Send("N");
    Send("nobody listens");
    controller().RegisterCommand<CountingCommand>("N");
    Send("N");
    EXPECT_EQ(g_Executed, 1) << "a second registration replaces the first";
}

TEST_F(ControllerTest, CommandsAndViewsRunOutsideTheLock) {
    // Registers and sends from inside a notification. If the controller held a plain mutex while
    // calling a view, these nested calls would wait for it forever and the test would hang rather
    // than fail.
    struct Reentrant : IView {
        void OnMessage(IMessage& m) override {
            if (m.Name() == "outer") {
                Controller::Instance().RegisterCommand<CountingCommand>("inner");
                AppFacade::Instance().SendMessageCommand("inner");
            }
        }
    } view;
    controller().RegisterViewCommand(&view, {"outer"});
    Send("outer");
    EXPECT_EQ(g_Executed, 1);
}

// The run of capitals tests how a type name is split into words: it must read "http request log",
// not one word per letter.
struct HTTPRequestLog {};

TEST(MessageText, FormsWithAndWithoutBodyAndType) {
    struct Case {
        Message message;
        const char* text;
    };
    // A lambda has no usable type name, so its body reads just "object"; a vector is named without
    // its element type.
    Case cases[] = {
        {Message("A"), "Notification Name: A\nBody:null\nType:null"},
        {Message("A", std::string("解包完成!!!")), "Notification Name: A\nBody:解包完成!!!\nType:null"},
        {Message("A", 42, "t"), "Notification Name: A\nBody:42\nType:t"},
        // Bodies without a text form of their own are named by their kind.
        {Message("DispatchMessage", SocketEvent{101, nullptr}), "Notification Name: DispatchMessage\nBody:socket event\nType:null"},
        {Message("A", std::vector<int>{1}), "Notification Name: A\nBody:vector\nType:null"},
        {Message("A", HTTPRequestLog{}), "Notification Name: A\nBody:http request log\nType:null"},
        {Message("A", [] {}), "Notification Name: A\nBody:object\nType:null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.ToString(), c.text);
}

TEST_F(ControllerTest, ConcurrentDispatchAndRegistration) {
    std::atomic<int> seen{0};
    struct Counter : IView {
        std::atomic<int>* seen;
        void OnMessage(IMessage&) override { ++*seen; }
    } views[4];
    for (auto& v : views) {
        v.seen = &seen;
        controller().RegisterViewCommand(&v, {"tick"});
    }
    controller().RegisterCommand<CountingCommand>("cmd");
    AppContext* ctx = app.get();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([ctx, t] {
            (void)ctx;
            for (int i = 0; i < 500; ++i) {
                Message tick("tick"), cmd("cmd");
                Controller::Instance().ExecuteCommand(tick);
                Controller::Instance().ExecuteCommand(cmd);
                // Each thread adds and removes a name of its own, own0 to own3, so the command
                // table keeps changing under the other threads' dispatches without affecting the
                // expected counts.
                std::string own = "own" + std::to_string(t);
                Controller::Instance().RegisterCommand<CountingCommand>(own);
                Controller::Instance().RemoveCommand(own);
            }
        });
    }
    // The threads use the views on this stack frame until they are joined, and the counts are
    // final only then.
    for (auto& th : threads) th.join();
    // Four threads send 500 ticks each to four views, which makes 8000 calls. The command runs 4 *
    // 500 = 2000 times; the own names are never sent, so they add nothing.
    EXPECT_EQ(seen, 4 * 500 * 4);
    EXPECT_EQ(g_Executed, 4 * 500);
}

TEST_F(ControllerTest, SingleControllerUnderConcurrentFirstUse) {
    MakeApp(); // a fresh context whose controller does not exist yet
    std::vector<Controller*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes a slot of its own in a vector sized beforehand, so the slots need no lock
    // and the only race is for the first Instance call.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = &Controller::Instance(); });
    for (auto& t : threads) t.join();
    for (auto* c : seen) EXPECT_EQ(c, seen[0]);
}

} // namespace
