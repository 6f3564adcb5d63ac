#include "server/records_store.h"

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

bool IsPostgresAddress(const std::string& database)
{
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<RecordsStore> OpenRecordsStore(const std::string& database)
{
    if (IsPostgresAddress(database))
        return std::make_unique<PostgresStore>(database);
    return std::make_unique<SqliteStore>(database);
}

std::string DatabaseForLog(const std::string& address)
{
    std::string database = address;
    if (!IsPostgresAddress(database))
        return database;
    // postgresql://user:secret@host/db?password=secret
    const std::size_t from = database.find("://") + 3;
    const std::size_t at = database.find('@', from);
    const std::size_t slash = database.find('/', from);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const std::size_t colon = database.find(':', from);
        if (colon != std::string::npos && colon < at)
            database.replace(colon + 1, at - colon - 1, "***");
    }
    for (std::size_t key = database.find("password="); key != std::string::npos;
         key = database.find("password=", key + 1)) {
        const std::size_t value = key + 9;
        const std::size_t end = database.find('&', value);
        database.replace(value, (end == std::string::npos ? database.size() : end) - value, "***");
    }
    return database;
}
