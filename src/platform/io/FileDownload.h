#pragma once
// An asynchronous HTTP download into a file, on a thread of its own, with progress events:
// the HTTP client of the worker thread's download jobs.
//
// Progress events run on the download's thread each time bytes have been written. The event
// that shows the whole announced body received (BytesReceived == TotalBytesToReceive,
// ProgressPercentage 100) comes only after the file is complete and closed, so whoever acts
// on it finds the whole file. A server that announces no size gives TotalBytesToReceive -1
// and percentage 0 throughout. A failed download (connection, HTTP status 400 or more, a
// file that cannot be written, cancellation) removes the partial file and reports its error
// through the completed event; a successful one reports an empty error. Every event of a
// download has run when Finished() turns true.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace velmor::platform {

class FileDownload {
public:
    struct ProgressEvent {
        uint64_t BytesReceived = 0;
        int64_t TotalBytesToReceive = -1; // -1 until the size is known, or when none is announced
        int ProgressPercentage = 0;       // received * 100 / total, rounded down; 0 without a size, 100 for an empty body
    };
    using ProgressHandler = std::function<void(const ProgressEvent&)>;
    using CompletedHandler = std::function<void(const std::string& error)>;

    FileDownload() = default;
    // Cancels a download still running and waits for its thread.
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // Set before Start; the handlers run on the download's thread.
    void OnProgress(ProgressHandler handler) { m_OnProgress = std::move(handler); }
    void OnCompleted(CompletedHandler handler) { m_OnCompleted = std::move(handler); }

    // Starts downloading `url` into `path` (replacing the file) and returns at once.
    // Throws std::logic_error when called twice.
    void Start(const std::string& url, const std::string& path);
    // Ends a running download soon (within about a second); it then fails with "cancelled".
    void Cancel() { m_Cancel = true; }
    bool Finished() const { return m_Finished.load(); }
    // Blocks until the download's thread has ended. Never call it from a handler.
    void Wait();

private:
    void Run(std::string url, std::string path);

    ProgressHandler m_OnProgress;
    CompletedHandler m_OnCompleted;
    std::thread m_Thread;
    std::atomic<bool> m_Cancel{false};
    std::atomic<bool> m_Finished{false};
};

} // namespace velmor::platform
