#pragma once

// What the table component asks of a table file and of SQLite beyond reading and writing
// records: a connection that runs nothing the file itself carries, the file's schema held
// to the one table of the expected layout, and SQLite's result codes told in French.

#include <QString>

struct sqlite3;

namespace brelo {

// The cause a message gives for an SQLite result code (extended codes too): French for the
// common ones, SQLite's own text (the connection's message when there is one) for the rest.
QString sqliteCause(int code, sqlite3 *db);

// Turns off what a file written by another tool could make the connection run behind the
// table's back: triggers, views, schema functions; and forbids writes that corrupt a file.
// Returns an SQLite result code.
int hardenConnection(sqlite3 *db);

// Empty when the file's schema is the table `operations` as expectedCreateSql makes it
// (blanks, case and identifier quotes aside) and SQLite's own `sqlite_sequence`, and nothing
// else; otherwise the cause that names what was found. An SQLite error is returned in rc.
QString unexpectedSchema(sqlite3 *db, const char *expectedCreateSql, int &rc);

} // namespace brelo
