// brelo-money-init: creates the four empty table files in the working directory.
// An existing file is never touched: it is named on stderr, the missing ones are still
// created, and the exit status is 1 unless all four were created. --help and --version
// print and create nothing; any other argument is refused (status 2) before anything is made.

#include "errors.h"
#include "table.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

void say(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

const char *const usage = "Usage : brelo-money-init [--help | --version]";

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s\n"
                    "Crée dans le dossier courant les quatre tables vides de Brelo Money :\n"
                    "entreregul.db, sortiesregul.db, entreiregul.db et sortiesiregul.db.\n"
                    "Une table déjà là n'est jamais modifiée.\n"
                    "\n"
                    "  --help     affiche cette aide\n"
                    "  --version  affiche la version\n",
                    usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("brelo-money-init %s\n", BRELO_VERSION);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }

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
