#pragma once

#include "table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace brelo::test {

// What the durability tests expect of a table file: the records the reports of an
// OperationMix say it holds, and how to read what it holds.
struct Rec
{
    std::optional<QString> label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
    bool operator==(const Rec &o) const
    {
        return label == o.label && annee == o.annee && mois == o.mois && valeur == o.valeur && flag == o.flag;
    }
};
using Records = std::map<qint64, Rec>;

QString describe(qint64 n, const Rec &r);
// The first difference between two sets of records, for the failure message; empty when
// they are the same.
QString difference(const Records &expected, const Records &actual);
// Five words of a report line: label as hexadecimal UTF-8, year, month, amount, flag.
Rec recordWords(const QStringList &w, int at);

// What one table file holds, read straight with SQLite, after PRAGMA integrity_check.
struct FileContents
{
    QString integrity;
    QString error;
    Records rows;
    qint64 sequence = 0; // the AUTOINCREMENT counter: the highest N ever given
};
FileContents readFile(const QString &path);

// The values the fields of an open table show now (the pending record's, or the current one's).
Rec valuesOf(const Table &t);
// Every record of an open table, read through the table component's operations.
Records recordsOf(Table &t);

// What the table component shows of a table file after opening it as the program does.
struct Opened
{
    QString error;
    Records rows;
};
Opened openWithComponent(const QString &path, FlagField flag);

// A rollback journal still holding a transaction: the end landed inside a write.
bool journalIsHot(const QString &path);

// One table as the reports say it must be.
struct Expected
{
    QString path;
    FlagField flag;
    Records rows;
    qint64 lastN = 0;
};

// Applies an announced operation to the expected records; newNumbers are the N the
// operation's new records took (reported, or the next free ones for an operation under way).
// Returns what does not fit, or nothing.
QString apply(Expected &e, const QStringList &begin, const QList<qint64> &newNumbers);
// How many records an announced operation adds.
qsizetype newRecordCount(const QStringList &begin);

// Compares what a table file holds with what the reports say: the same records, sound, the
// next number after the last one given. underWay, the announcement of an operation on this
// table that was not reported, or empty: it may be wholly there (then it is added to e and
// underWayThere set) or wholly absent. Returns the fault, or nothing.
QString checkFile(Expected &e, const FileContents &file, const QStringList &underWay, bool *underWayThere);

} // namespace brelo::test
