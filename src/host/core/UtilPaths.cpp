// Util: file locations and search paths.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/Util.h"
#include "platform/engine/TextCase.h"
#include "platform/io/Files.h"

namespace velmor {

namespace {
namespace fs = std::filesystem;
using platform::RuntimePlatform;

// Search folders added by the scripts, newest first; the loop is bounded by the count.
struct SearchPathState {
    std::vector<std::string> resSearchPath;
    // Equals resSearchPath.size() after every AddSearchPath; GetFinalPath indexes the list up to
    // this count, so change both together.
    int resSearchPathCount = 0;
};

const platform::PlatformProfile& Profile() { return AppContext::Current().GetEngine().Profile(); }

std::string GameFolderName() { return platform::ToLower(AppConst::AppName); }

// True when a regular file lies directly in the folder. Subfolders are not entered, and a missing
// folder gives false.
bool FolderHasFiles(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) return true;
    return false;
}

// UTF-16 text (after its mark) as UTF-8.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    std::string out;
    // Joins the two bytes at i into one code unit; the caller must keep i + 1 inside the text.
    auto unit = [&](size_t i) -> uint32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Starts at 2 to skip the mark. A lone last byte is dropped, as it cannot form a unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. The extra step of i skips the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else {
                // Only the unpaired high half is replaced; i stays put, so the next unit is still
                // decoded by itself.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // Reached by a low half with no high half before it, or a high half with no unit after
            // it.
            cp = 0xFFFD;
        }
        // The code point's size picks one to four bytes: 0x20AC falls in the three-byte range and
        // gives E2 82 AC.
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
} // namespace

std::string Util::DataPath() {
    const auto& p = Profile();
    // Tested before DebugMode, so debug mode does not move the data folder on a device.
    if (p.IsMobile()) return p.persistentDataFolder + "/" + GameFolderName() + "/";
    if (AppConst::DebugMode()) return p.installDataFolder + "/AppAssets/";
    return "c:/" + GameFolderName() + "/";
}

std::string Util::AppContentPath() {
    const auto& p = Profile();
    switch (p.platform) {
    // What follows the "!" is a path inside the package archive, which is why GetFinalPath reports
    // non_vm as false for it.
    case RuntimePlatform::Android: return "jar:file://" + p.installDataFolder + "!/assets/";
    case RuntimePlatform::IOS: return p.installDataFolder + "/Raw/";
    default: return p.installDataFolder + "/AppAssets/";
    }
}

std::string Util::GetRelativePath() {
    const auto& p = Profile();
    if (p.IsEditor()) {
        std::string cwd = p.workingDirectory;
        std::replace(cwd.begin(), cwd.end(), '\\', '/');
        return "file:///" + cwd + "/Assets/AppAssets/";
    }
    if (p.IsMobile()) {
        // iOS points at the packaged files, the other mobile case at the writable data folder.
        if (p.platform == RuntimePlatform::IOS) return "file:///" + p.installDataFolder + "/Raw/";
        return "file:///" + DataPath();
    }
    return "file://" + p.packagedAssetFolder + "/";
}

std::string Util::GetFinalPath(const std::string& pathname, bool& non_vm, bool relative) {
    non_vm = true;
    if (!AppConst::DebugMode()) {
        auto& s = AppContext::Current().State<SearchPathState>();
        for (int i = 0; i < s.resSearchPathCount; ++i) {
            // Joined without a separator, so a folder added without its final "/" would run into
            // the file name.
            std::string candidate = s.resSearchPath[static_cast<size_t>(i)] + pathname;
            std::error_code ec;
            // The first hit wins and leaves non_vm true. A lookup error counts as not found, and
            // the search goes on.
            if (fs::is_regular_file(candidate, ec)) return relative ? "file:///" + candidate : candidate;
        }
    }
    bool android = Profile().platform == RuntimePlatform::Android;
    non_vm = !android;
    std::string path = AppContentPath() + pathname;
    return relative && !android ? "file:///" + path : path;
}

void Util::AddSearchPath(const std::string& pathname) {
    auto& s = AppContext::Current().State<SearchPathState>();
    // Putting the new folder in front lets its files override those of earlier folders. A folder
    // added twice is listed twice.
    s.resSearchPath.insert(s.resSearchPath.begin(), pathname);
    s.resSearchPathCount = static_cast<int>(s.resSearchPath.size());
}

std::string Util::GetFileText(const std::string& path) {
    if (!platform::files::Exists(path)) throw FileError("Could not find file '" + path + "'");
    const platform::Bytes raw = platform::files::ReadBytes(path);
    const std::string bytes(raw.begin(), raw.end());
    // The UTF-8 mark is cut off here, while the UTF-16 marks stay on because Utf16ToUtf8 skips
    // them itself. Text without a mark is returned byte for byte.
    if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes, false);
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes, true);
    return bytes;
}

bool Util::CheckEnvironment() { return true; }

int Util::CheckRuntimeFile() {
    const auto& p = Profile();
    if (!p.IsEditor()) return 0;
    fs::path assets = p.installDataFolder + "/AppAssets/";
    std::error_code ec;
    // Checked first, so -2 is returned only when the assets and files2.txt are present.
    if (!FolderHasFiles(assets) || !fs::exists(assets / "files2.txt", ec)) return -1;
    if (!FolderHasFiles(AppConst::FrameworkRoot() + "/Bridgework/Source/Generate/")) return -2;
    return 0;
}

} // namespace velmor
