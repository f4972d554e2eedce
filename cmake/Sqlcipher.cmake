# SQLCipher through SQLiteCpp, with SQLCipher as the only SQLite in every binary.
# Debian's SQLiteCpp archive is built without the codec and its CMake package links plain
# libsqlite3, so the archive is taken by hand and linked against libsqlcipher.
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
find_library(SQLITECPP_ARCHIVE NAMES libSQLiteCpp.a SQLiteCpp REQUIRED)
find_path(SQLITECPP_INCLUDE_DIR SQLiteCpp/SQLiteCpp.h REQUIRED)
add_library(tessaly_sqlitecpp INTERFACE)
target_include_directories(tessaly_sqlitecpp INTERFACE ${SQLITECPP_INCLUDE_DIR})
target_link_libraries(tessaly_sqlitecpp INTERFACE ${SQLITECPP_ARCHIVE} PkgConfig::SQLCIPHER OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS})
