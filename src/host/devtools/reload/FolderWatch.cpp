#include "host/devtools/reload/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velmor::devtools {

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FolderWatch::FolderWatch(const std::string& root) : m_Root(fs::absolute(root).lexically_normal().generic_string()) {
    while (m_Root.size() > 1 && m_Root.back() == '/') m_Root.pop_back();
    m_Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Fd < 0) throw std::runtime_error("cannot watch " + m_Root + ": " + std::strerror(errno));
    m_RootWatch = inotify_add_watch(m_Fd, m_Root.c_str(), kFileEvents | IN_ONLYDIR);
    if (m_RootWatch < 0) {
        const int error = errno;
        close(m_Fd);
        throw std::runtime_error("cannot watch " + m_Root + ": " + std::strerror(error));
    }
    m_Folders[m_RootWatch] = "";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_Root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) WatchTree(fs::relative(it->path(), m_Root).generic_string());
}

FolderWatch::~FolderWatch() {
    if (m_Fd >= 0) close(m_Fd);
}

void FolderWatch::WatchTree(const std::string& folder) {
    int w = inotify_add_watch(m_Fd, (m_Root + "/" + folder).c_str(), kFileEvents | IN_ONLYDIR);
    if (w >= 0) m_Folders[w] = folder;
}

FolderWatch::Changes FolderWatch::Poll() {
    Changes out;
    if (m_Gone) {
        out.rootGone = true;
        return out;
    }
    std::set<std::string> files;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = read(m_Fd, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(at);
            at += sizeof(inotify_event) + e->len;
            if (e->wd == m_RootWatch && (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) m_Gone = true;
            auto folder = m_Folders.find(e->wd);
            if (folder == m_Folders.end() || e->len == 0) continue;
            std::string name = e->name;
            std::string relative = folder->second.empty() ? name : folder->second + "/" + name;
            if (e->mask & IN_ISDIR) {
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                    WatchTree(relative);
                    // Files that arrived with the folder (a tree moved in) count as changed.
                    std::error_code ec;
                    for (auto it = fs::recursive_directory_iterator(m_Root + "/" + relative, ec);
                         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                        if (it->is_directory(ec)) WatchTree(fs::relative(it->path(), m_Root).generic_string());
                        else files.insert(fs::relative(it->path(), m_Root).generic_string());
                    }
                }
                continue;
            }
            // A file is changed once it is written and closed, or renamed into place.
            if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) files.insert(relative);
        }
    }
    out.files.assign(files.begin(), files.end());
    out.rootGone = m_Gone;
    return out;
}

} // namespace velmor::devtools
