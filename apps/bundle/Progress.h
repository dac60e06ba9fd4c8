#pragma once
// Progress of a long build on standard error: nothing during the first interval (a quick build
// stays quiet), then a line an interval, "velmor-bundle: checking 120/400 assets, 118.2/400.0 MB".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velmor::bundletool {

class Progress {
public:
    // Off: no line ever. `everySeconds` 0 gives a line after each asset.
    Progress(bool on, double everySeconds, std::FILE* out = stderr);

    // A new phase ("checking", "writing") of `count` assets (or files), `bytes` bytes in all.
    void Begin(std::string phase, uint64_t count, uint64_t bytes, std::string unit = "assets");
    // Bytes of the current asset done; `assetDone` once it is whole.
    void Advance(uint64_t bytes, bool assetDone);

private:
    void Print();

    bool m_On;
    std::chrono::duration<double> m_Every;
    std::FILE* m_Out;
    std::chrono::steady_clock::time_point m_Last;
    std::string m_Phase, m_Unit;
    uint64_t m_Assets = 0, m_Bytes = 0, m_AssetsDone = 0, m_BytesDone = 0;
};

} // namespace velmor::bundletool
