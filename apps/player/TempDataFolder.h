#pragma once
// A fresh, private folder under the temporary folder ($TMPDIR, else /tmp), removed with the
// object: the data folder of runs that were given none.
#include <optional>
#include <string>

#include "PlayerOptions.h"

namespace velmor::player {

class TempDataFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    // Where such folders are made ("/tmp/velmor-XXXXXX").
    static std::string Pattern();

private:
    std::string m_Path;
};

// A run given no data folder gets `fresh` as one, thrown away at the end (its settings store
// is then never synced).
void UseFreshDataFolder(PlayerOptions& options, std::optional<TempDataFolder>& fresh);

} // namespace velmor::player
