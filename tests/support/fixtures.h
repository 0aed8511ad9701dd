#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <map>

namespace brelo::test {

// The four table files, in the order the program opens them.
inline const QStringList &tableFiles()
{
    static const QStringList files{QStringLiteral("entreregul.db"), QStringLiteral("sortiesregul.db"),
                                   QStringLiteral("entreiregul.db"), QStringLiteral("sortiesiregul.db")};
    return files;
}

// One row as written or read directly with SQLite; a null QVariant is an empty field.
struct Row
{
    QVariant operation, annee, mois, valeur, flag;
    qint64 n = 0; // read back only
    bool operator==(const Row &o) const;
};
inline Row row(const QVariant &operation, const QVariant &annee, const QVariant &mois,
               const QVariant &valeur, const QVariant &flag = {})
{
    return Row{operation, annee, mois, valeur, flag, 0};
}
QString describe(const Row &r);
QString describe(const QList<Row> &rows);

// Creates the four empty tables in folder (as the table tool does).
void createTables(const QString &folder);
// Appends rows to a table file directly with SQLite (the file must not be open elsewhere).
void insertRows(const QString &path, const QList<Row> &rows);
// Reads every row of a table file directly with SQLite, in N order.
QList<Row> readRows(const QString &path);
QByteArray fileBytes(const QString &path);
// Every table file's bytes in folder (a missing file reads as a null array).
std::map<QString, QByteArray> tableBytes(const QString &folder);
// The names of every file in folder, hidden ones too (a journal left behind shows).
QStringList folderEntries(const QString &folder);
// Makes in parent a folder named in another encoding than UTF-8 ("données" in Latin-1) and
// returns a link to it with a plain name: the test reaches the folder through the link,
// while a program run there only ever sees the folder's own name. Empty on failure.
QString nonUtf8Folder(const QString &parent);
// Removes that folder and the files in it (QTemporaryDir cannot name them); whether it could.
bool removeNonUtf8Folder(const QString &parent);

} // namespace brelo::test
