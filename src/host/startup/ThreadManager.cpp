#include "host/startup/ThreadManager.h"
#include "platform/io/Url.h"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/BaseManagers.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "platform/io/FileDownload.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::ThreadManager* Base::ThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }

// The application's job queue and its re-entrant lock (also guarding each manager's `func`).
struct ThreadManager::JobQueue {
    std::recursive_mutex m_lockObject;
    std::condition_variable_any m_Wake;
    std::deque<ThreadEvent> events;
    std::atomic<int> unfinished{0}; // queued or running; read without the lock
};

// One running download with its own destination and stopwatch.
struct ThreadManager::Download {
    std::string path;
    std::chrono::steady_clock::time_point sw;
    platform::FileDownload client;
};

ThreadManager::ThreadManager() = default;

ThreadManager::~ThreadManager() { Stop(); }

void ThreadManager::OnCreate() {
    m_Jobs = &AppContext::Current().State<JobQueue>();
    m_Facade = &facade();
    m_SyncEvent = [this](NotiData data) { OnSyncEvent(std::move(data)); };
    // On the fixed clock, engine time waits for the worker's jobs and downloads as it does
    // for HTTP transfers; queued jobs count once the worker may run them. The watch never
    // takes the queue's lock, which the worker holds while it runs a job.
    m_IoWatch = GetEngine().AddIoWatch(
        [this] { return (m_Enabled && m_Jobs->unfinished.load() > 0) || RunningDownloads() > 0; });
}

void ThreadManager::OnEnable() {
    m_Enabled = true;
    bool waiting = false;
    // Jobs queued before the component was enabled did not start a worker, so the queue is looked
    // at here. The queue lock is released before StartWorker takes m_ThreadMutex.
    if (m_Jobs) {
        std::lock_guard lock(m_Jobs->m_lockObject);
        waiting = !m_Jobs->events.empty();
    }
    if (waiting) StartWorker();
}

void ThreadManager::StartWorker() {
    std::lock_guard lock(m_ThreadMutex);
    // m_Started is not reset, so a manager starts at most one worker in its life.
    if (m_Started || m_Stopping) return;
    m_Started = true;
    thread = std::thread([this, app = AppContext::CurrentOrNull()] {
        AppContext::Scope current(app); // jobs and their reports belong to this application
        ThreadLoop();
    });
}

void ThreadManager::OnDestroy() {
    if (m_IoWatch) GetEngine().RemoveIoWatch(m_IoWatch);
    m_IoWatch = 0;
    Stop();
}

void ThreadManager::Stop() {
    if (m_Jobs) {
        std::lock_guard lock(m_Jobs->m_lockObject);
        // Set under the queue lock so the worker cannot miss it between testing the wait condition
        // and going to sleep.
        m_Stopping = true;
    }
    // The queue belongs to the application, so waking a single waiter could wake another manager's
    // worker instead.
    if (m_Jobs) m_Jobs->m_Wake.notify_all();
    {
        std::lock_guard lock(m_ThreadMutex);
        m_Stopping = true; // no worker starts after this
        if (thread.joinable()) thread.join();
    }
    // Not under the lock: a download's report may be waiting for it.
    std::vector<std::unique_ptr<Download>> downloads;
    {
        std::lock_guard lock(m_DownloadsMutex);
        downloads.swap(m_Downloads);
    }
    for (auto& d : downloads) d->client.Cancel();
    downloads.clear(); // waits for each download's thread
}

void ThreadManager::AddEvent(ThreadEvent ev, Callback callback) {
    JobQueue& jobs = m_Jobs ? *m_Jobs : AppContext::Current().State<JobQueue>();
    {
        std::lock_guard lock(jobs.m_lockObject);
        func = std::move(callback);
        jobs.events.push_back(std::move(ev));
        ++jobs.unfinished;
    }
    jobs.m_Wake.notify_all();
    if (m_Enabled) StartWorker();
}

size_t ThreadManager::QueuedJobs() {
    JobQueue& jobs = AppContext::Current().State<JobQueue>();
    std::lock_guard lock(jobs.m_lockObject);
    return jobs.events.size();
}

std::string ThreadManager::CurrentDownloadFile() const {
    std::lock_guard lock(m_DownloadsMutex);
    return currDownFile;
}

size_t ThreadManager::RunningDownloads() const {
    std::lock_guard lock(m_DownloadsMutex);
    size_t n = 0;
    for (const auto& d : m_Downloads) n += d->client.Finished() ? 0 : 1;
    return n;
}

void ThreadManager::ThreadLoop() {
    JobQueue& jobs = *m_Jobs;
    while (true) {
        std::unique_lock lock(jobs.m_lockObject);
        jobs.m_Wake.wait(lock, [&] { return m_Stopping.load() || !jobs.events.empty(); });
        if (m_Stopping) return;
        ThreadEvent ev = std::move(jobs.events.front());
        jobs.events.pop_front();
        try {
            if (ev.Key == NotiConst::UPDATE_DOWNLOAD) OnDownloadFile(ev.evParams);
            else if (ev.Key == NotiConst::UPDATE_EXTRACT) OnExtractFile(ev.evParams);
            // any other key: dropped
        } catch (const std::exception& e) {
            Util::LogError(e.what());
        }
        --jobs.unfinished;
    }
}

void ThreadManager::OnDownloadFile(const std::vector<std::any>& evParams) {
    if (evParams.size() < 2) throw std::out_of_range("UpdateDownload needs a source URL and a destination path");
    std::string url = ThreadEventText(evParams[0]);
    std::string path = ThreadEventText(evParams[1]);

    auto download = std::make_unique<Download>();
    Download* d = download.get();
    d->path = path;
    d->sw = std::chrono::steady_clock::now();
    d->client.OnProgress([this, d, app = AppContext::CurrentOrNull()](const platform::FileDownload::ProgressEvent& e) {
        AppContext::Scope current(app);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - d->sw).count();
        double speed = seconds > 0 ? static_cast<double>(e.BytesReceived) / 1024.0 / seconds : 0.0;
        m_SyncEvent(NotiData(NotiConst::UPDATE_PROGRESS, fmt::format("{:.2f} kb/s", speed)));
        if (e.ProgressPercentage == 100 && static_cast<int64_t>(e.BytesReceived) == e.TotalBytesToReceive)
            m_SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, d->path));
    });
    d->client.OnCompleted([url, app = AppContext::CurrentOrNull()](const std::string& error) {
        AppContext::Scope current(app);
        if (!error.empty()) Util::LogError("download of " + platform::RedactUrl(url) + " failed: " + error);
    });

    std::lock_guard lock(m_DownloadsMutex);
    std::erase_if(m_Downloads, [](const std::unique_ptr<Download>& x) { return x->client.Finished(); });
    currDownFile = path;
    d->client.Start(url, path);
    m_Downloads.push_back(std::move(download));
}

void ThreadManager::OnExtractFile(const std::vector<std::any>& evParams) {
    Util::LogWarning("Thread evParams: >>" + std::to_string(evParams.size()));
    m_SyncEvent(NotiData(NotiConst::UPDATE_EXTRACT, std::any()));
}

void ThreadManager::OnSyncEvent(NotiData data) {
    Callback callback;
    {
        // The callback is copied under the lock and called after this guard ends, so a report from
        // a download thread does not hold the queue lock while the callback runs.
        std::lock_guard lock(m_Jobs->m_lockObject);
        callback = func;
    }
    if (callback) callback(data);
    m_Facade->SendMessageCommand(data.evName, data.evParam);
}

} // namespace velmor
