#include "host/diagnostics/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens `path` for appending, creating it (and its folder) when missing; -1 on failure.
// Links are never followed: a link put in a log file's place (which could point anywhere)
// is removed and a real file takes its place.
int OpenForAppend(const std::string& path) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd = ::open(path.c_str(), flags, 0644);
    }
    return fd;
}

// Which file a descriptor or a name is, its links and size; false when it cannot be asked.
// Only these are asked for: asking for the file's times as well (fstat) would make the
// kernel stamp every following write with a fine-grained time, which costs more than the look.
struct FileFacts {
    uint64_t device = 0, inode = 0, links = 0, size = 0;
};

bool Facts(int dirfd, const char* path, int flags, FileFacts& out) {
    struct statx sx {};
    if (::statx(dirfd, path, flags, STATX_INO | STATX_NLINK | STATX_SIZE, &sx) == 0) {
        out = {(uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor, sx.stx_ino, sx.stx_nlink, sx.stx_size};
        return true;
    }
    if (errno != ENOSYS) return false;
    struct stat st {};
    if ((flags & AT_EMPTY_PATH ? ::fstat(dirfd, &st) : ::lstat(path, &st)) != 0) return false;
    out = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_nlink), uint64_t(st.st_size)};
    return true;
}

} // namespace

// The current file stays open between entries; each entry is one write() of the whole text
// (with the byte-order mark in front when the file is empty), so nothing waits in a buffer
// that a crash could lose. A file removed, renamed, replaced or emptied behind the writer's
// back is noticed and opened afresh (or marked again), as an open per entry would, but
// looked at once per millisecond of the entries' clock, not per entry: the two looks cost
// more than the write itself, and an entry within the millisecond of a removal could as
// well have come just before it. (A watch through inotify saves nothing here: reading it
// is a call into the kernel too, and a thread to read it would make every write and all of
// stdio in the process take locks.)
struct LogWriter::OpenFile {
    int fd = -1;
    std::string path;
    bool empty = false;     // nothing in the file: the next entry starts with the mark
    int64_t lookedAtMs = 0; // the entries' clock at the last look

    ~OpenFile() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Whether `path` still names the open file and it has links; notes whether it is empty.
    bool Look(int64_t nowMs) {
        lookedAtMs = nowMs;
        FileFacts open, named;
        if (!Facts(fd, "", AT_EMPTY_PATH, open) || !Facts(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, named))
            return false;
        empty = open.size == 0;
        return open.links > 0 && open.device == named.device && open.inode == named.inode;
    }

    // Appends `entry`, which starts with the byte-order mark: the mark is written only into
    // an empty file. Returns the failure's text, empty on success.
    std::string Append(const std::string& target, std::string_view entry, int64_t nowMs) {
        if (fd >= 0 && (target != path || (nowMs != lookedAtMs && !Look(nowMs)))) Close();
        if (fd < 0) {
            fd = OpenForAppend(target);
            if (fd < 0) return "cannot open " + target + ": " + std::strerror(errno);
            path = target;
            FileFacts facts;
            if (!Facts(fd, "", AT_EMPTY_PATH, facts)) {
                const std::string failure = "cannot read " + target + ": " + std::strerror(errno);
                Close();
                return failure;
            }
            empty = facts.size == 0;
            lookedAtMs = nowMs;
        }
        if (!empty) entry.remove_prefix(sizeof kByteOrderMark); // the mark goes first, in the same write
        std::size_t done = 0;
        while (done < entry.size()) {
            const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const std::string failure = "cannot write " + target + ": " + std::strerror(n < 0 ? errno : EIO);
                Close();
                return failure;
            }
            done += std::size_t(n);
        }
        empty = false;
        return {};
    }
};

namespace {

std::string PersistentFolder(AppContext& ctx) { return ctx.GetEngine().Profile().persistentDataFolder; }

std::string PathOf(AppContext& ctx, int32_t n) {
    return PersistentFolder(ctx) + "/logfile" + std::to_string(n) + ".txt";
}

struct LogWriterState {
    explicit LogWriterState(AppContext& ctx) : context(ctx), path(PathOf(ctx, 0)) {}

    AppContext& context;
    std::mutex mutex; // serialises appends and the rotation state
    bool initialised = false; // Init ran: the counts are the stored ones carried on
    int32_t fileIndex = 0;
    int32_t logCount = 0;
    std::string path;
    bool failureReported = false;
    std::unique_ptr<LogWriter::OpenFile> file; // the current file, kept open between entries
    LogClock clock;
    std::string entry; // the entry being appended, its storage kept from one entry to the next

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

// Marks the writer busy on this thread for one scope; false when it already was.
class AppendScope {
public:
    AppendScope() : m_Entered(!t_Appending) { t_Appending = true; }
    ~AppendScope() {
        if (m_Entered) t_Appending = false;
    }
    explicit operator bool() const { return m_Entered; }

private:
    bool m_Entered;
};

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
    s.initialised = true;
}

void LogWriter::SaveCount() {
    if (!AppContext::CurrentOrNull()) return;
    AppendScope scope;
    if (!scope) return;
    LogWriterState& s = State();
    std::lock_guard lock(s.mutex);
    // Before Init the count is of file 0 from 0, not of the stored file: saving it would mix them.
    if (s.initialised) s.Save(kCountKey, s.logCount);
}

const std::string& LogWriter::filePath() {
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

void LogWriter::Append(std::string_view kind, const std::string& message, const std::string* stackTrace) {
    AppContext* context = AppContext::CurrentOrNull();
    if (!context) return;
    AppendScope scope;
    if (!scope) return;
    LogWriterState& s = context->State<LogWriterState>();
    std::lock_guard lock(s.mutex);
    s.entry.assign(reinterpret_cast<const char*>(kByteOrderMark), sizeof kByteOrderMark);
    const int64_t nowMs = s.clock.AppendNow(s.entry);
    AppendLogEntryBody(s.entry, kind, message, stackTrace);
    const std::string& path = filePath();
    if (!s.file) s.file = std::make_unique<OpenFile>();
    const std::string failure = s.file->Append(path, s.entry, nowMs);
    if (failure.empty()) s.failureReported = false;
    else s.ReportOnce(failure);
}

void LogWriter::OnLog(const std::string& condition, const std::string& stackTrace, platform::LogType type) {
    const bool withStack = type == platform::LogType::Error || type == platform::LogType::Exception;
    Append(platform::LogTypeName(type), condition, withStack ? &stackTrace : nullptr);
}

void LogWriter::LuaPrint(const std::string& condition) {
    Append("", condition, nullptr);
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
