// brelo-money-init: creates the four empty table files in the working directory.
// An existing file is never touched: it is named on stderr, the missing ones are still
// created, and the exit status is 1 unless all four were created. --help and --version
// print and create nothing; any other argument is refused (status 2) before anything is made.

#include "datafolder.h"
#include "errors.h"
#include "table.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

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
        QStringList names;
        for (const brelo::TableFileId id : brelo::kTableFiles)
            names.append(brelo::tableFileName(id));
        say(stdout, QStringLiteral("%1\n"
                                   "Crée dans le dossier courant les quatre tables vides de Brelo Money :\n"
                                   "%2 et %3.\n"
                                   "Une table déjà là n'est jamais modifiée.\n"
                                   "\n"
                                   "  --help     affiche cette aide\n"
                                   "  --version  affiche la version")
                        .arg(QLatin1String(usage), names.mid(0, names.size() - 1).join(QStringLiteral(", ")),
                             names.last()));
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

    int status = 0;
    for (const brelo::TableFileId id : brelo::kTableFiles) {
        const QString name = brelo::tableFileName(id);
        const QFileInfo info(name);
        if (info.exists() || info.isSymLink()) {
            say(stderr, QStringLiteral("La table '%1' existe déjà : elle n'est pas modifiée.").arg(name));
            status = 1;
            continue;
        }
        try {
            brelo::Table::createFile(name, brelo::tableFileFlag(id));
            say(stdout, QStringLiteral("Table '%1' créée.").arg(name));
        } catch (const brelo::AppError &e) {
            say(stderr, e.message());
            status = 1;
        }
    }
    return status;
}
