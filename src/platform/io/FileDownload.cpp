/*
 * Runs one HTTP transfer on its own thread with libcurl and reports through the two handlers.
 * Start launches Run, which keeps a Transfer on its stack for curl's callbacks: OnBody writes and
 * counts the bytes, and OnTick polls the cancel flag. When curl returns, Run closes the file,
 * removes it on failure, sends the held-back last progress event on success, then the completed
 * event, and sets m_Finished last. An object serves one download only.
 */
#include "platform/io/FileDownload.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "platform/io/WebRequestDriver.h"

namespace velmor::platform {

namespace {

// libcurl's global setup should be done before threads use it, so Start calls this ahead of
// creating its thread; call_once covers several downloads starting together.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Borrows everything it points to; Run keeps it alive until the curl handle is gone.
struct Transfer {
    CURL* easy = nullptr;
    std::FILE* file = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    const FileDownload::ProgressHandler* onProgress = nullptr;
    uint64_t received = 0;
    bool writeFailed = false;

    // Gives -1 both when curl cannot answer and when it knows no length.
    int64_t Total() const {
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
        return length;
    }
    FileDownload::ProgressEvent Event() const {
        FileDownload::ProgressEvent e;
        e.BytesReceived = received;
        e.TotalBytesToReceive = Total();
        // The cases for -1 and 0 also keep the division away from a bad divisor. For 500 of 1500
        // bytes the result is 33.
        if (e.TotalBytesToReceive < 0) e.ProgressPercentage = 0;
        else if (e.TotalBytesToReceive == 0) e.ProgressPercentage = 100;
        else e.ProgressPercentage = static_cast<int>(received * 100 / static_cast<uint64_t>(e.TotalBytesToReceive));
        return e;
    }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (std::fwrite(data, 1, n, t->file) != n) {
        t->writeFailed = true;
        return 0; // makes curl fail the transfer
    }
    t->received += n;
    FileDownload::ProgressEvent e = t->Event();
    // The event of a complete body waits until the file is closed.
    bool complete = e.TotalBytesToReceive >= 0 && static_cast<int64_t>(e.BytesReceived) == e.TotalBytesToReceive;
    // Without an announced size `complete` stays false, so every chunk is reported here and Run
    // adds no final event.
    if (!complete && *t->onProgress) (*t->onProgress)(e);
    return n;
}

// A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Run reports as
// "cancelled".
int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

} // namespace

// Cancelling first keeps the wait short; the thread uses this object's members, so it must end
// before they do.
FileDownload::~FileDownload() {
    Cancel();
    Wait();
}

void FileDownload::Start(const std::string& url, const std::string& path) {
    // A started thread is joinable until Wait joins it; after that m_Finished is what still blocks
    // a second start.
    if (m_Thread.joinable() || m_Finished) throw std::logic_error("FileDownload::Start: the download has started already");
    GlobalInit();
    m_Thread = std::thread([this, url, path] { Run(url, path); });
}

void FileDownload::Wait() {
    // A thread cannot join itself, so a call from the download's own thread returns at once. A
    // repeated call finds nothing to join.
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

void FileDownload::Run(std::string url, std::string path) {
    std::string error;
    Transfer t;
    t.cancel = &m_Cancel;
    t.onProgress = &m_OnProgress;
    t.file = std::fopen(path.c_str(), "wb");
    bool complete = false;
    FileDownload::ProgressEvent last;
    if (!t.file) {
        error = "cannot write the file " + path;
    } else {
        char curlError[CURL_ERROR_SIZE] = {0};
        t.easy = curl_easy_init();
        curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        // curl calls OnTick only with this set to 0; otherwise Cancel would have no effect.
        curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, OnTick);
        curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Turns a status of 400 or more into an error instead of saving the error page as the
        // file.
        curl_easy_setopt(t.easy, CURLOPT_FAILONERROR, 1L);
        // Keeps curl from using signals, which are unsuited to a program with several threads.
        curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
        CURLcode code = curl_easy_perform(t.easy);
        // Must come before the cleanup, since the total is read from the curl handle.
        last = t.Event();
        curl_easy_cleanup(t.easy);
        // Closing flushes buffered bytes, so a full disk may show only here. An earlier transfer
        // error keeps its own message.
        if (std::fclose(t.file) != 0 && code == CURLE_OK) error = "cannot write the file " + path;
        if (code == CURLE_ABORTED_BY_CALLBACK) error = "cancelled";
        else if (t.writeFailed) error = "cannot write the file " + path;
        else if (code != CURLE_OK) error = curlError[0] ? curlError : curl_easy_strerror(code);
        complete = error.empty() && last.TotalBytesToReceive >= 0 &&
                   static_cast<int64_t>(last.BytesReceived) == last.TotalBytesToReceive;
    }
    if (!error.empty()) {
        std::error_code ec;
        // If the file could not be opened, whatever lies at the path is left alone.
        if (t.file) std::filesystem::remove(path, ec);
    }
    if (complete && m_OnProgress) m_OnProgress(last);
    if (m_OnCompleted) m_OnCompleted(error);
    // Set after the handlers, so whoever sees Finished() true knows they have returned.
    m_Finished = true;
}

} // namespace velmor::platform
