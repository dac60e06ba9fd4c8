#pragma once
// A fresh, private folder under the temporary folder ($TMPDIR, else /tmp), removed with the
// object: the data folder of runs that were given none.
#include <string>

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

} // namespace velmor::player
