#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <filesystem>
#include <string>

namespace velmor::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::string Str() const { return m_Path.generic_string(); }
    // Writes `content` to Path()/relative, creating folders; returns the full path.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_Path;
};

} // namespace velmor::test
