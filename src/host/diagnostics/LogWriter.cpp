#include "host/diagnostics/LogWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "host/core/AppContext.h"
#include "host/diagnostics/LogEntryFormat.h"
#include "host/diagnostics/ZipUtility.h"

namespace velmor {
namespace {

constexpr const char* kIndexKey = "LogFileIndex";
constexpr const char* kCountKey = "LogCount";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

std::string PersistentFolder(AppContext& ctx) { return ctx.GetEngine().Profile().persistentDataFolder; }

std::string PathOf(AppContext& ctx, int32_t n) {
    return PersistentFolder(ctx) + "/logfile" + std::to_string(n) + ".txt";
}

struct LogWriterState {
    explicit LogWriterState(AppContext& ctx) : context(ctx), path(PathOf(ctx, 0)) {}

    AppContext& context;
    std::mutex mutex; // serialises appends and the rotation state
    int32_t fileIndex = 0;
    int32_t logCount = 0;
    std::string path;
    bool failureReported = false;

    // The console, never the log: a report through the log would come straight back here.
    void ReportOnce(const std::string& what) {
        if (failureReported) return;
        failureReported = true;
        std::fprintf(stderr, "LogWriter: %s; log entries are being lost until it works again\n", what.c_str());
    }

    void Save(const char* key, int32_t value) {
        try {
            context.GetEngine().Settings().SetInt(key, value);
        } catch (const std::exception& e) {
            ReportOnce(std::string("cannot save \"") + key + "\": " + e.what());
        }
    }
};

LogWriterState& State() { return AppContext::Current().State<LogWriterState>(); }

// An append that logs (a failing stored setting, say) must not come back into the writer.
thread_local bool t_Appending = false;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::FILE* OpenForAppend(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        f = std::fopen(path.c_str(), "ab");
    }
    return f;
}

// Appends `entry` to `path`, with the byte-order mark first when the file is new or empty.
// Returns the failure's text, empty on success.
std::string AppendToFile(const std::string& path, const std::string& entry) {
    std::unique_ptr<std::FILE, FileCloser> f(OpenForAppend(path));
    if (!f) return "cannot open " + path + ": " + std::strerror(errno);
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return "cannot seek " + path + ": " + std::strerror(errno);
    const bool empty = std::ftell(f.get()) == 0;
    if (empty && std::fwrite(kByteOrderMark, 1, sizeof kByteOrderMark, f.get()) != sizeof kByteOrderMark)
        return "cannot write " + path + ": " + std::strerror(errno);
    if (std::fwrite(entry.data(), 1, entry.size(), f.get()) != entry.size())
        return "cannot write " + path + ": " + std::strerror(errno);
    if (std::fclose(f.release()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace

void LogWriter::Init() {
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    platform::StoredSettings& settings = s.context.GetEngine().Settings();
    int32_t index = settings.GetInt(kIndexKey, 0);
    if (index < 0 || index >= MaxLogFile) index = 0; // a damaged store must not name a seventh file
    s.fileIndex = index;
    s.logCount = settings.GetInt(kCountKey, 0);
    s.path = PathOf(s.context, index);
}

std::string LogWriter::filePath() {
    LogWriterState& s = State();
    ++s.logCount;
    int32_t next = s.fileIndex;
    if (s.logCount >= MaxLogCount) next = (s.fileIndex + 1) % MaxLogFile;
    if (s.logCount % 100 == 1) s.Save(kCountKey, s.logCount);
    if (next != s.fileIndex) {
        s.fileIndex = next;
        s.logCount = 1;
        s.Save(kIndexKey, next);
        // Also restart the stored count: left at the old file's count, a restart would move
        // on after a few entries and delete the next file early.
        s.Save(kCountKey, 1);
        s.path = PathOf(s.context, next);
        std::error_code ec;
        std::filesystem::remove(s.path, ec);
    }
    return s.path;
}

void LogWriter::Append(const std::string& entry) {
    if (t_Appending || !AppContext::CurrentOrNull()) return;
    t_Appending = true;
    struct Reset {
        ~Reset() { t_Appending = false; }
    } reset;
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    const std::string path = filePath();
    const std::string failure = AppendToFile(path, entry);
    if (failure.empty()) s.failureReported = false;
    else s.ReportOnce(failure);
}

void LogWriter::OnLog(const std::string& condition, const std::string& stackTrace, platform::LogType type) {
    const bool withStack = type == platform::LogType::Error || type == platform::LogType::Exception;
    Append(LogEntryText(NowLocal(), platform::LogTypeName(type), condition, withStack ? &stackTrace : nullptr));
}

void LogWriter::LuaPrint(const std::string& condition) {
    Append(LogEntryText(NowLocal(), "", condition, nullptr));
}

std::string LogWriter::CompressLog() {
    AppContext& ctx = AppContext::Current();
    const std::string output = PersistentFolder(ctx) + "/log.zip";
    std::vector<std::string> files;
    for (int32_t n = 0; n < MaxLogFile; ++n) {
        std::string path = PathOf(ctx, n);
        std::error_code ec;
        // A log file replaced by a link is left out: it could point anywhere.
        if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular)
            files.push_back(std::move(path));
    }
    ZipUtility::Zip(files, output, "", nullptr);
    return output;
}

int32_t LogWriter::currentFileIndex() {
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    return s.fileIndex;
}

int32_t LogWriter::currentLogCount() {
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    return s.logCount;
}

std::string LogWriter::currentLogPath() {
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    return s.path;
}

std::string LogWriter::LogFilePath(int32_t n) { return PathOf(AppContext::Current(), n); }

} // namespace velmor
