#include "platform/storage/StoredSettings.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

namespace velmor::platform {

namespace {
constexpr int kBusyTimeoutMs = 10000;

// Statement holder: a statement made for one use is finalized on every path out; one kept
// prepared (made on its first use) is reset for the next.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    bool kept = false;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw StorageError(std::string("stored settings: ") + sqlite3_errmsg(db));
    }
    Statement(sqlite3* db, sqlite3_stmt*& keep, const char* sql) : kept(true) {
        if (!keep && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &keep, nullptr) != SQLITE_OK)
            throw StorageError(std::string("stored settings: ") + sqlite3_errmsg(db));
        stmt = keep;
    }
    ~Statement() {
        if (!kept) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    void Bind(int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
};
} // namespace

StoredSettings::StoredSettings(const std::string& file, Durability durability) : m_File(file) {
    // An SQLite database in memory would cost its connection, schema and page cache (some
    // 30 KiB) for a handful of rows: a store in memory is the table itself.
    if (file == ":memory:") return;
    // The store holds a few small rows: pages are allocated as read, not 20 of them up front.
    // (Ignored once SQLite is in use; it must come first.)
    static const bool configured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
    (void)configured;
    if (sqlite3_open_v2(file.c_str(), &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        std::string why = m_Db ? sqlite3_errmsg(m_Db) : "out of memory";
        sqlite3_close(m_Db);
        m_Db = nullptr;
        throw StorageError("cannot open stored settings '" + file + "': " + why);
    }
    // Several processes may share one data folder: a busy database is waited for.
    sqlite3_busy_timeout(m_Db, kBusyTimeoutMs);
    // The -wal and -shm files stay beside the store when it closes, the log checkpointed and
    // emptied: each run then neither makes nor removes them.
    int persist = 1;
    sqlite3_file_control(m_Db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    if (durability == Durability::None) {
        // A store thrown away after the run, which no other process opens: never synced, its
        // journal in memory and its lock taken once, so a transaction costs no file locking
        // and no second file.
        Exec("PRAGMA synchronous=OFF");
        Exec("PRAGMA locking_mode=EXCLUSIVE");
        Exec("PRAGMA journal_mode=MEMORY");
    } else {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA journal_size_limit=0");
        Exec("PRAGMA synchronous=NORMAL");
    }
    Exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value TEXT NOT NULL)");
}

StoredSettings::~StoredSettings() {
    sqlite3_finalize(m_ReadStatement);
    sqlite3_finalize(m_WriteStatement);
    sqlite3_close(m_Db);
}

void StoredSettings::Exec(const char* sql) {
    // Switching to WAL while another connection opens the file can report busy without
    // asking the busy handler, so statements here wait it out themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while (true) {
        char* err = nullptr;
        int rc = sqlite3_exec(m_Db, sql, nullptr, nullptr, &err);
        if (rc == SQLITE_OK) return;
        std::string why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        const bool busy = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
        if (!busy || std::chrono::steady_clock::now() > deadline) throw StorageError("stored settings: " + why);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<StoredSettings::Stored> StoredSettings::Read(const std::string& key) const {
    std::lock_guard lock(m_Mutex);
    if (!m_Db) {
        auto it = m_Memory.find(key);
        if (it == m_Memory.end()) return std::nullopt;
        return it->second;
    }
    Statement st(m_Db, m_ReadStatement, "SELECT kind, value FROM settings WHERE key = ?1");
    st.Bind(1, key);
    if (sqlite3_step(st.stmt) != SQLITE_ROW) return std::nullopt;
    Stored s;
    s.kind = static_cast<Kind>(sqlite3_column_int(st.stmt, 0));
    const unsigned char* text = sqlite3_column_text(st.stmt, 1);
    s.text.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(st.stmt, 1)));
    return s;
}

void StoredSettings::Write(const std::string& key, Kind kind, const std::string& text) {
    std::lock_guard lock(m_Mutex);
    if (!m_Db) {
        m_Memory[key] = Stored{kind, text};
        return;
    }
    Statement st(m_Db, m_WriteStatement,
                 "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    st.Bind(1, key);
    sqlite3_bind_int(st.stmt, 2, static_cast<int>(kind));
    st.Bind(3, text);
    if (sqlite3_step(st.stmt) != SQLITE_DONE) throw StorageError(std::string("stored settings: ") + sqlite3_errmsg(m_Db));
}

// A value stored under another kind reads as the default, as a typed store would.
int StoredSettings::GetInt(const std::string& key, int defaultValue) const {
    auto s = Read(key);
    return s && s->kind == Kind::Int ? std::atoi(s->text.c_str()) : defaultValue;
}

float StoredSettings::GetFloat(const std::string& key, float defaultValue) const {
    auto s = Read(key);
    return s && s->kind == Kind::Float ? std::strtof(s->text.c_str(), nullptr) : defaultValue;
}

std::string StoredSettings::GetString(const std::string& key, const std::string& defaultValue) const {
    auto s = Read(key);
    return s && s->kind == Kind::String ? s->text : defaultValue;
}

void StoredSettings::SetInt(const std::string& key, int value) { Write(key, Kind::Int, std::to_string(value)); }

void StoredSettings::SetFloat(const std::string& key, float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", value);
    Write(key, Kind::Float, buf);
}

void StoredSettings::SetString(const std::string& key, const std::string& value) { Write(key, Kind::String, value); }

bool StoredSettings::HasKey(const std::string& key) const { return Read(key).has_value(); }

void StoredSettings::DeleteKey(const std::string& key) {
    std::lock_guard lock(m_Mutex);
    if (!m_Db) {
        m_Memory.erase(key);
        return;
    }
    Statement st(m_Db, "DELETE FROM settings WHERE key = ?1");
    st.Bind(1, key);
    sqlite3_step(st.stmt);
}

void StoredSettings::DeleteAll() {
    std::lock_guard lock(m_Mutex);
    if (!m_Db) m_Memory.clear();
    else Exec("DELETE FROM settings");
}

} // namespace velmor::platform
