#pragma once
// Stored settings: integers, floats and strings by key, persisted in an SQLite file
// in the persistent data folder. Every write is its own committed transaction, so a
// crash loses at most the write in progress. A store in memory (":memory:", a swarm's bots)
// is a plain table, with no database behind it. Thread-safe.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace velmor::platform {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StoredSettings {
public:
    // Synced: a write survives a crash of the machine once its transaction ends (the log is
    // synced at checkpoints). None: nothing is synced (a store thrown away after the run).
    enum class Durability { Synced, None };
    // Opens (creating if needed) the store at `file`; ":memory:" keeps it in memory.
    // Throws StorageError when the file cannot be opened.
    explicit StoredSettings(const std::string& file, Durability durability = Durability::Synced);
    ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    const std::string& File() const { return m_File; }

private:
    enum class Kind { Int = 0, Float = 1, String = 2 };
    struct Stored {
        Kind kind;
        std::string text;
    };
    std::optional<Stored> Read(const std::string& key) const;
    void Write(const std::string& key, Kind kind, const std::string& text);
    void Exec(const char* sql);

    std::string m_File;
    sqlite3* m_Db = nullptr; // none for a store in memory
    std::unordered_map<std::string, Stored> m_Memory;
    // Prepared once, on first use (writes come often: the log saves its count every 100 entries).
    mutable sqlite3_stmt* m_ReadStatement = nullptr;
    sqlite3_stmt* m_WriteStatement = nullptr;
    mutable std::mutex m_Mutex;
};

} // namespace velmor::platform
