#pragma once
// Changed files below a folder, from inotify: every folder below the root is watched (new
// ones as they appear). Poll never blocks; a watch costs nothing between polls. Editors
// that save through a temporary file and a rename are seen as the final file changing.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::devtools {

class FolderWatch {
public:
    // Throws std::runtime_error naming the folder when it cannot be watched.
    explicit FolderWatch(const std::string& root);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    struct Changes {
        std::vector<std::string> files; // written or moved in since the last poll, relative to the root, sorted
        bool rootGone = false;          // the root was removed or moved away: nothing more will come
    };
    Changes Poll();
    const std::string& Root() const { return m_Root; }

private:
    void WatchTree(const std::string& folder);

    std::string m_Root;
    int m_Fd = -1;
    int m_RootWatch = -1;
    std::map<int, std::string> m_Folders; // watch -> folder relative to the root ("" for it)
    bool m_Gone = false;
};

} // namespace velmor::devtools
