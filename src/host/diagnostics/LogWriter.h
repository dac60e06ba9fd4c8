#pragma once
// The rotating on-device log: six files "/logfile0.txt" .. "/logfile5.txt" in the persistent
// data folder. Each file takes 4999 entries; the 5000th opens the next file (wrapping from 5
// to 0), whose old content is deleted first. The file number and the entry count survive
// restarts in the stored settings "LogFileIndex" and "LogCount" (the count saved every 100
// entries: 1, 101, 201, ..., and at shut-down by SaveCount). Every entry is appended to its file with one write, the file
// kept open between entries: when another file is due, or the file was removed, renamed,
// replaced or emptied (noticed within a millisecond), the name is opened afresh. A file that
// is new or empty starts with the UTF-8 byte-order mark.
//
// State belongs to the current application context. Appends are serialised, so the engine
// log's listeners may call OnLog from any thread. Appending never throws: when a file or the
// stored settings cannot be written, the entry is lost, the failure is reported once on the
// console (not through the log, which would loop back here) and the writer keeps going; a
// later success re-arms the report.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/log/EngineLog.h"

namespace velmor {

class LogWriter {
public:
    static constexpr int32_t MaxLogFile = 6;
    static constexpr int32_t MaxLogCount = 5000;

    class ZipUtility; // ZipUtility.h

    // Reads the current file number and count from the stored settings (defaults 0; a stored
    // number outside 0-5 counts as 0) and points the writer at that file.
    static void Init();
    // The engine log's handler: one engine-message entry (errors and exceptions carry their
    // stack trace on the following line).
    static void OnLog(const std::string& condition, const std::string& stackTrace, platform::LogType type);
    // One script-line entry: time stamp, tab, ": ", text.
    static void LuaPrint(const std::string& condition);
    // Saves the current entry count (after Init; nothing before). The shut-down calls it after
    // its last entry: between the saves every 100 entries the stored count lags the file, and a
    // start that logs fewer than 100 entries would never move it, so the file would never rotate.
    static void SaveCount();
    // Packs the existing log files into persistent data folder + "/log.zip" (Deflate level
    // 6, entries "/logfile" + n + ".txt" in file order) and returns that path, whatever the
    // packing reported.
    static std::string CompressLog();

    // The writer's state, for callers that show or test it.
    static int32_t currentFileIndex();
    static int32_t currentLogCount();
    static std::string currentLogPath();

    // persistent data folder + "/logfile" + n + ".txt".
    static std::string LogFilePath(int32_t n);

    struct OpenFile; // the file kept open between entries

private:
    static const std::string& filePath(); // the rotation step; caller holds the append lock
    static void Append(std::string_view kind, const std::string& message, const std::string* stackTrace);
};

} // namespace velmor
