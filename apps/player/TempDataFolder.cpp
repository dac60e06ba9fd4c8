/*
 * Makes a uniquely named temporary folder that lives as long as its object, and gives it to runs
 * without a data folder.
 */
#include "TempDataFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace velmor::player {

std::string TempDataFolder::Pattern() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/velmor-XXXXXX";
}

TempDataFolder::TempDataFolder() {
    std::string pattern = Pattern();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a data folder from '" + pattern + "': " + std::strerror(errno));
    m_Path = name.data();
}

TempDataFolder::~TempDataFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

void UseFreshDataFolder(PlayerOptions& options, std::optional<TempDataFolder>& fresh) {
    if (!options.dataFolder.empty()) return;
    // The caller's optional owns the folder and must outlive whatever uses the path.
    fresh.emplace();
    options.dataFolder = fresh->Path();
    options.throwawayData = true;
}

} // namespace velmor::player
