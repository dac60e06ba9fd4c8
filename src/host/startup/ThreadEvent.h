#pragma once
// A worker job (ThreadEvent) and a worker report (NotiData).
#include <any>
#include <functional>
#include <string>
#include <vector>

namespace velmor {

// A queued job. Key: "UpdateDownload" (evParams: source URL, destination path, taken in
// their text forms) or "UpdateExtract" (any arguments; only their number is used).
struct ThreadEvent {
    std::string Key;
    std::vector<std::any> evParams;
};

// A report: the notification name and its body (empty for none).
struct NotiData {
    NotiData(std::string name, std::any param) : evName(std::move(name)), evParam(std::move(param)) {}
    std::string evName;
    std::any evParam;
};

// The report handler type.
using ThreadSyncEvent = std::function<void(NotiData)>;

// The text form of a job argument: texts as they are, numbers and booleans as text.
// Throws std::invalid_argument for anything else.
std::string ThreadEventText(const std::any& value);

} // namespace velmor
