// The worker thread: its queue and shared callback, the extraction and download jobs over a
// real HTTP server on 127.0.0.1, re-entrant reports and a clean stop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "host/core/NotiConst.h"
#include "host/startup/StartupTestSupport.h"
#include "host/startup/ThreadManager.h"
#include "platform/io/Files.h"
#include "support/AppFixture.h"
#include "support/HttpTestServer.h"

using namespace velmor;
using test::NotificationRecorder;

namespace {

// Reports received by one callback, on whatever thread they arrive.
struct Reports {
    // Guards got: the callback appends on the reporting thread while the test reads on its own.
    std::mutex m;
    std::vector<NotiData> got;
    // The returned function keeps a plain pointer to this object, so the Reports must outlive the
    // last report sent to it.
    ThreadManager::Callback Callback() {
        return [this](NotiData d) {
            std::lock_guard lock(m);
            got.push_back(std::move(d));
        };
    }
    // Hands out a snapshot, so a caller can loop over it without holding the lock and without
    // holding up the worker.
    std::vector<NotiData> Copy() {
        std::lock_guard lock(m);
        return got;
    }
    // Takes a new snapshot on each call, which lets a wait loop poll it until a report arrives.
    size_t Count(const std::string& name) {
        size_t n = 0;
        for (auto& d : Copy()) n += d.evName == name;
        return n;
    }
};

class ThreadManagerTest : public test::AppTest {
protected:
    test::HttpTestServer server;
    // Owned by the scene, so it is invalid once the application is reset.
    NotificationRecorder* views = nullptr;

    void SetUp() override {
        MakeApp();
        views = scene().CreateObject("recorder")->AddComponent<NotificationRecorder>();
        views->Subscribe({NotiConst::UPDATE_EXTRACT, NotiConst::UPDATE_DOWNLOAD, NotiConst::UPDATE_PROGRESS});
    }
    void TearDown() override {
        // The application goes first: the manager and its downloads end while the server still
        // exists. Stop is also reached in tests that never started the server.
        app.reset();
        server.Stop();
    }

    // A thread manager on an object that is not active yet: its thread starts on activation.
    ThreadManager* Dormant(platform::SceneObject*& holder) {
        holder = scene().CreateObject("threads");
        // Has to come before AddComponent. On an active object the worker would start at once and
        // could take the first job before the test has queued the second.
        holder->SetActive(false);
        return holder->AddComponent<ThreadManager>();
    }
    // The new object is active, so the worker runs from here on and may take a job as soon as it
    // is queued.
    ThreadManager* Running() { return scene().CreateObject("threads")->AddComponent<ThreadManager>(); }

    // std::any keeps the exact type it is given, so text is passed as std::string; a bare literal
    // would be stored as a const char pointer.
    static ThreadEvent Job(const std::string& key, std::vector<std::any> params = {}) { return ThreadEvent{key, std::move(params)}; }
    std::string Dest(const std::string& name) { return dir.Str() + "/" + name; }
};

TEST_F(ThreadManagerTest, TwoQueuedJobsReportToTheSecondCallback) {
    platform::SceneObject* holder = nullptr;
    ThreadManager* threads = Dormant(holder);
    Reports first, second;
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT, {1}), first.Callback());
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT, {1, 2}), second.Callback());
    // Nothing takes jobs before the activation, so both are still queued and the second AddEvent
    // has already replaced the first callback.
    EXPECT_EQ(ThreadManager::QueuedJobs(), 2u);
    holder->SetActive(true); // created and first enabled: the worker starts
    ASSERT_TRUE(test::WaitUntil([&] { return second.Count(NotiConst::UPDATE_EXTRACT) == 2; }));
    EXPECT_EQ(first.Copy().size(), 0u) << "the callback is one field shared by every job";
}

TEST_F(ThreadManagerTest, TheExtractionJobLogsItsArgumentCountAndReportsWithoutBody) {
    ThreadManager* threads = Running();
    Reports r;
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT, {std::string("a"), 2, 3.5}), r.Callback());
    // The wait is on the view, yet the callback's reports are read right after it without a wait.
    // The test therefore counts on the callback being called before the view is notified.
    ASSERT_TRUE(views->WaitFor([](auto& e) { return test::CountNamed(e, NotiConst::UPDATE_EXTRACT) == 1; }));
    auto got = r.Copy();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].evName, "UpdateExtract");
    EXPECT_FALSE(got[0].evParam.has_value());
    auto seen = views->Named(NotiConst::UPDATE_EXTRACT);
    EXPECT_FALSE(seen[0].hasBody);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id()) << "reports run on the worker, not marshalled";
    EXPECT_EQ(Logged(platform::LogType::Warning), std::vector<std::string>{"Thread evParams: >>3"});
}

TEST_F(ThreadManagerTest, JobsWithOtherKeysAreDroppedSilently) {
    ThreadManager* threads = Running();
    Reports r;
    threads->AddEvent(Job("Bogus", {1}), r.Callback());
    threads->AddEvent(Job("", {}), r.Callback());
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT), r.Callback()); // runs after them: first in, first out
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_EXTRACT) == 1; }));
    // The extraction report marks the end of the queue, so a total of one shows that neither the
    // unknown key nor the empty one reported anything.
    EXPECT_EQ(r.Copy().size(), 1u);
    EXPECT_EQ(ThreadManager::QueuedJobs(), 0u);
    EXPECT_EQ(views->Entries().size(), 1u);
    EXPECT_TRUE(Logged(platform::LogType::Error).empty());
}

TEST_F(ThreadManagerTest, AJobThatFailsIsLoggedAndTheWorkerGoesOn) {
    ThreadManager* threads = Running();
    Reports r;
    // The job carries only the address. Its second parameter, the path to write to, is absent, and
    // the logged error must name it.
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {std::string("http://127.0.0.1:9/x")}), r.Callback()); // no destination
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT), r.Callback());
    // The second job's report proves that the worker survived the first one's failure.
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_EXTRACT) == 1; }));
    auto errors = Logged(platform::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("destination"), std::string::npos) << errors[0];
}

TEST_F(ThreadManagerTest, ACallbackOnTheWorkerMayQueueTheNextJob) {
    ThreadManager* threads = Running();
    Reports second;
    // Atomic because the worker increments it and the test thread reads it.
    std::atomic<int> firstCalls{0};
    threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT), [&](NotiData) {
        // Runs under the worker's lock, which is re-entrant on its own thread.
        if (firstCalls++ == 0) threads->AddEvent(Job(NotiConst::UPDATE_EXTRACT, {1, 2}), second.Callback());
    });
    ASSERT_TRUE(test::WaitUntil([&] { return second.Count(NotiConst::UPDATE_EXTRACT) == 1; }));
    EXPECT_EQ(firstCalls.load(), 1);
}

TEST_F(ThreadManagerTest, ADownloadOfKnownSizeReportsProgressThenCompletionOnce) {
    std::string body(64 * 1024, '\0');
    // Since 7 is odd, i * 7 cut to one byte runs through all 256 byte values in every 256 bytes.
    // Zeros and line ends are among them, so a text conversion on the way would show.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    server.Drip("/update.bin", body, 8 * 1024, 3);
    server.Start();
    ThreadManager* threads = Running();
    Reports r;
    std::string dest = Dest("update.bin");
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/update.bin"), dest}), r.Callback());
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_DOWNLOAD) == 1; }));
    // The completion report can arrive while its download is still winding down. After this wait
    // no further report can follow, so the counts below are final.
    ASSERT_TRUE(test::WaitUntil([&] { return threads->RunningDownloads() == 0; }));
    EXPECT_EQ(threads->CurrentDownloadFile(), dest);

    auto got = r.Copy();
    EXPECT_EQ(r.Count(NotiConst::UPDATE_DOWNLOAD), 1u);
    EXPECT_GE(r.Count(NotiConst::UPDATE_PROGRESS), 2u);
    EXPECT_EQ(got.back().evName, "UpdateDownload");
    // The completion body is the destination path as a std::string; any other stored type would
    // make any_cast throw.
    EXPECT_EQ(std::any_cast<std::string>(got.back().evParam), dest);
    EXPECT_EQ(got[got.size() - 2].evName, "UpdateProgress") << "the completing progress event reports its speed first";
    // One or more digits, a dot, exactly two decimals and the unit: 12.34 kb/s matches, 12.3 kb/s
    // does not.
    const std::regex speed(R"(^\d+\.\d\d kb/s$)");
    for (auto& d : got) {
        if (d.evName == "UpdateProgress") {
            EXPECT_TRUE(std::regex_match(std::any_cast<std::string>(d.evParam), speed));
        }
    }
    EXPECT_EQ(platform::files::ReadText(dest), body) << "the whole file is there when completion is reported";
    EXPECT_EQ(views->Named(NotiConst::UPDATE_DOWNLOAD).size(), 1u);
    EXPECT_EQ(views->Named(NotiConst::UPDATE_DOWNLOAD)[0].body, dest);
}

// On the fixed clock a frame waits for the wall clock while a download runs, as it does for
// HTTP transfers: a transfer of 0.3 s takes about 0.3 s of engine time, not thousands of
// frames that do not wait.
TEST_F(ThreadManagerTest, EngineTimeWaitsForADownload) {
    server.Delayed("/slow.bin", std::string(300 * 1024, 'x'), 300);
    server.Start();
    ThreadManager* threads = Running();
    Reports r;
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/slow.bin"), Dest("slow.bin")}), r.Callback());
    const double start = engine().Time().Time();
    const int64_t first = engine().Time().FrameCount();
    // The 20000 only bounds a transfer that never ends; the real limits are the two checks below,
    // set far above the expected 0.3 s to leave room for a slow machine.
    ASSERT_TRUE(engine().StepUntil([&] { return r.Count(NotiConst::UPDATE_DOWNLOAD) == 1; }, 20000));
    EXPECT_LT(engine().Time().FrameCount() - first, 300);
    EXPECT_LT(engine().Time().Time() - start, 10.0);
}

// Completion depends on a size the server announced. The unsized file arrives whole and is kept,
// yet only progress is reported for it, while the 404 leaves an error in the log and no file.
TEST_F(ThreadManagerTest, DownloadsWithoutSizeOrWithAnErrorNeverReportCompletion) {
    server.Drip("/unsized", std::string(5000, 'u'), 1000, 1, /*announceLength=*/false);
    server.Serve("/missing", "gone", 404);
    server.Start();
    ThreadManager* threads = Running();
    Reports r;
    std::string unsized = Dest("unsized.bin"), missing = Dest("missing.bin");
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/unsized"), unsized}), r.Callback());
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/missing"), missing}), r.Callback());
    // RunningDownloads is also 0 before the worker has taken the jobs, so the next wait alone
    // could pass too early. Seeing both requests at the server first rules that out.
    ASSERT_TRUE(test::WaitUntil([&] { return server.Requests("/missing") == 1 && server.Requests("/unsized") == 1; }));
    ASSERT_TRUE(test::WaitUntil([&] { return threads->RunningDownloads() == 0; }));
    EXPECT_EQ(r.Count(NotiConst::UPDATE_DOWNLOAD), 0u);
    EXPECT_GE(r.Count(NotiConst::UPDATE_PROGRESS), 1u);
    EXPECT_EQ(platform::files::ReadText(unsized), std::string(5000, 'u'));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "no partial file stays behind a failed download";
    auto errors = Logged(platform::LogType::Error);
    // A single error means the missing size is not treated as a failure; only the 404 is logged,
    // with its address.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(server.Url("/missing")), std::string::npos) << errors[0];
}

TEST_F(ThreadManagerTest, OverlappingDownloadsEachCompleteUnderTheirOwnPath) {
    // The 300 bytes go out in pieces of 100 with one let through at first, so the transfer hangs
    // until Release lets the other two follow.
    server.Gated("/slow", std::string(300, 's'), 100, 1);
    server.Serve("/fast", std::string(200, 'f'));
    server.Start();
    ThreadManager* threads = Running();
    Reports r;
    std::string slow = Dest("slow.bin"), fast = Dest("fast.bin");
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/slow"), slow}), r.Callback());
    // Only the slow job is queued so far, so this progress report must be its own and proves it is
    // under way before the fast one starts.
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_PROGRESS) >= 1; }));
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/fast"), fast}), r.Callback());
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_DOWNLOAD) == 1; }));
    // This names the download started last, although the slow one is still open. Completion
    // reports therefore cannot take their path from it, which the order fast, slow below confirms.
    EXPECT_EQ(threads->CurrentDownloadFile(), fast);
    server.Release("/slow", 2);
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_DOWNLOAD) == 2; }));
    std::vector<std::string> done;
    for (auto& d : r.Copy())
        if (d.evName == "UpdateDownload") done.push_back(std::any_cast<std::string>(d.evParam));
    EXPECT_EQ(done, (std::vector<std::string>{fast, slow}));
}

TEST_F(ThreadManagerTest, DestructionStopsTheWorkerAndCancelsRunningDownloads) {
    server.Gated("/stalled", std::string(1000, 'z'), 100, 1);
    server.Start();
    ThreadManager* threads = Running();
    Reports r;
    threads->AddEvent(Job(NotiConst::UPDATE_DOWNLOAD, {server.Url("/stalled"), Dest("stalled.bin")}), r.Callback());
    // Makes sure the transfer is really running, so the destruction has something to cancel.
    ASSERT_TRUE(test::WaitUntil([&] { return r.Count(NotiConst::UPDATE_PROGRESS) >= 1; }));
    scene().DestroyImmediate(threads); // returns once the worker and the download have ended
    size_t reports = r.Copy().size();
    // Frees the other nine pieces of the 1000 bytes. A download that had outlived its manager
    // would now receive them and report, raising the count taken above.
    server.Release("/stalled", 9);

    // The queue belongs to the application: a job queued now waits for the next manager.
    platform::SceneObject* holder = nullptr;
    ThreadManager* next = Dormant(holder);
    Reports later;
    next->AddEvent(Job(NotiConst::UPDATE_EXTRACT), later.Callback());
    EXPECT_EQ(ThreadManager::QueuedJobs(), 1u);
    holder->SetActive(true);
    ASSERT_TRUE(test::WaitUntil([&] { return later.Count(NotiConst::UPDATE_EXTRACT) == 1; }));
    // Checked only after the next manager has done a whole job, which gives a late report time to
    // show up.
    EXPECT_EQ(r.Copy().size(), reports) << "nothing reports after the destruction";
    EXPECT_FALSE(std::filesystem::exists(Dest("stalled.bin")));
}

} // namespace
