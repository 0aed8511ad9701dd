// The crash writer: a stream of saves, rewrites, deletes and month-to-month copies on two
// table files, for the crash durability test, which kills it at random moments.
//
//     brelo-crashwriter <folder> <seed> [operations]
//
// It opens entreregul.db (Table1, Comptabilise) and sortiesregul.db (Table2, Effectue) in
// folder and writes until it is killed (or until it has made the given number of
// operations). It says "ready" on standard output once the tables are open, then announces
// and reports each operation in the lines of OperationMix (<t> is 1 or 2). Each line goes
// out in one write(2), so that what the test reads after a kill is whole lines. Any error
// of the table component ends the writer with status 2 and the message on standard error:
// the test counts that as a failure.
#include "errors.h"
#include "operationmix.h"
#include "table.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

using brelo::FlagField;
using brelo::Table;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const char *data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0)
            std::_Exit(4);
        data += written;
        left -= std::size_t(written);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: brelo-crashwriter <folder> <seed> [operations]\n");
        return 2;
    }
    const std::uint64_t seed = args.at(2).toULongLong();
    const long long limit = args.size() > 3 ? args.at(3).toLongLong() : -1;
    try {
        const QDir folder(args.at(1));
        const std::array<std::unique_ptr<Table>, 2> tables{
            std::make_unique<Table>(QStringLiteral("Table1"), folder.filePath(QStringLiteral("entreregul.db")),
                                    FlagField::Comptabilise),
            std::make_unique<Table>(QStringLiteral("Table2"), folder.filePath(QStringLiteral("sortiesregul.db")),
                                    FlagField::Effectue)};
        for (const auto &t : tables)
            t->open();
        brelo::test::OperationMix mix({tables[0].get(), tables[1].get()}, seed, say);
        say(QStringLiteral("ready"));
        for (long long done = 0; limit < 0 || done < limit; ++done)
            mix.step();
    } catch (const brelo::AppError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
