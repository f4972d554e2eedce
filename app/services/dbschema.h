// Making the database file Velorin.db: the five tables and the user slots 0..99, enciphered with
// the given key bytes (empty: a plain SQLite file, used by the benchmarks as a reference).
// The program itself never makes the file: the installation does (tessaly-machine install).
#pragma once

#include <string>

namespace tessaly {

// The statements that make the tables (see docs/database.md).
const char* databaseSchemaSql();

// Makes a new database at path (the file must not exist yet). False with *error set on failure;
// a half-made file is removed.
bool createDatabase(const std::string& path, const std::string& keyBytes, std::string* error);

}  // namespace tessaly
