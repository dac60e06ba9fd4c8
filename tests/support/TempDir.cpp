/*
 * Creates a randomly named folder for its owner and deletes it in the destructor.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>

namespace velmor::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("velmor-test-" + std::to_string(rd()) + std::to_string(rd()));
        // False means the folder already exists, so another name is tried.
        if (std::filesystem::create_directory(candidate)) {
            m_Path = candidate;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // With the error_code overload, a filesystem error does not throw out of the destructor.
    std::filesystem::remove_all(m_Path, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    auto p = m_Path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.generic_string();
}

} // namespace velmor::test
