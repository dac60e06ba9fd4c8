#pragma once
// The thread manager: one worker thread that runs file jobs queued from the main thread, and
// reports their results through one report routine, which calls the current job callback and
// then sends the report as a notification. Reports run on the thread that produces them
// (the worker, or a download's own thread); nothing marshals them to the main thread, so
// whatever they reach must be thread-safe.
//
// The job queue and its lock belong to the application (they outlive the component); the lock
// is re-entrant, so a callback running under it on the worker may queue the next job. The
// worker holds the lock while it runs a job; the download job only starts the transfer. An
// idle worker sleeps on a condition until a job arrives.
//
// Lifecycle: the thread is started with the first job once the component has been enabled
// (a run that queues no job never starts it); destruction stops
// the worker after its current job (queued jobs stay queued) and cancels the downloads still
// running, waiting for their threads. Both happen before the component is gone, so no report
// arrives afterwards.
//
// Settled here: each download reports its completion under its own destination path and
// measures its own speed (a second download started before the first completes no longer
// takes over the first one's path and stopwatch). A failed download logs an error naming the
// URL; it still produces no report.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/Manager.h"
#include "host/startup/ThreadEvent.h"

namespace velmor::platform {
class FileDownload;
}

namespace velmor {

class ThreadManager : public Manager {
public:
    using Callback = std::function<void(NotiData)>;

    ThreadManager();
    ~ThreadManager() override;
    const char* KindName() const override { return "ThreadManager"; }

    // Under the lock: stores `func` as the current callback (for every job's reports,
    // replacing any earlier one) and queues `ev`. Returns at once. Any thread.
    void AddEvent(ThreadEvent ev, Callback func);

    // The destination of the download started last ("" before any).
    std::string CurrentDownloadFile() const;
    // Downloads started by this manager that have not finished (every report of a finished
    // one has run).
    size_t RunningDownloads() const;
    // Jobs waiting in the application's queue.
    static size_t QueuedJobs();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    struct JobQueue;
    struct Download;

    void ThreadLoop();
    void OnDownloadFile(const std::vector<std::any>& evParams);
    void OnExtractFile(const std::vector<std::any>& evParams);
    void OnSyncEvent(NotiData data);
    void Stop();
    void StartWorker(); // once enabled and a job waits; any thread

    std::mutex m_ThreadMutex; // guards starting and joining `thread`
    std::thread thread;
    Callback func;
    std::string currDownFile;
    ThreadSyncEvent m_SyncEvent;

    JobQueue* m_Jobs = nullptr; // the application's; it outlives every component
    class AppFacade* m_Facade = nullptr;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Enabled{false};
    bool m_Started = false; // under m_ThreadMutex
    int m_IoWatch = 0;      // the engine's watch on the jobs and downloads
    mutable std::mutex m_DownloadsMutex; // guards m_Downloads and currDownFile
    std::vector<std::unique_ptr<Download>> m_Downloads;
};

} // namespace velmor
