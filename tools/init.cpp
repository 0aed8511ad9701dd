// brelo-money-init: creates the four empty table files in the working directory.
// An existing file is never touched: it is named on stderr, the missing ones are still
// created, and the exit status is 1 unless all four were created.

#include "errors.h"
#include "table.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

void say(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main()
{
    struct TableFile
    {
        QString name;
        brelo::FlagField flag;
    };
    const TableFile files[] = {
        {QStringLiteral("entreregul.db"), brelo::FlagField::Comptabilise},
        {QStringLiteral("sortiesregul.db"), brelo::FlagField::Effectue},
        {QStringLiteral("entreiregul.db"), brelo::FlagField::Comptabilise},
        {QStringLiteral("sortiesiregul.db"), brelo::FlagField::Effectue},
    };
    int status = 0;
    for (const TableFile &file : files) {
        const QFileInfo info(file.name);
        if (info.exists() || info.isSymLink()) {
            say(stderr, QStringLiteral("La table '%1' existe déjà : elle n'est pas modifiée.").arg(file.name));
            status = 1;
            continue;
        }
        try {
            brelo::Table::createFile(file.name, file.flag);
            say(stdout, QStringLiteral("Table '%1' créée.").arg(file.name));
        } catch (const brelo::AppError &e) {
            say(stderr, e.message());
            status = 1;
        }
    }
    return status;
}
