// Writes the workload with SQLite directly: generating a million rows through the table
// component would take longer than the benchmarks themselves.
#include "generator.h"

#include "table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace benchdata {

namespace {

// Bump when the generated content changes, so that stale caches are not reused.
constexpr int generatorVersion = 1;
constexpr std::uint32_t seed = 20050301u;

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = sql + ": " + (error ? error : "?");
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

const char *const words1[] = {"Loyer", "Courses", "Électricité", "Assurance", "Salaire",
                              "Téléphone", "Essence", "Impôts", "Cantine", "Mutuelle",
                              "Crédit", "Internet", "Eau", "Pharmacie", "Cadeau", "Garage"};
const char *const words2[] = {"maison", "voiture", "enfants", "famille", "banque",
                              "marché", "travail", "vacances"};

// A label of about twenty characters, with accents where French words have them.
std::string label(std::mt19937 &rng)
{
    std::string text = words1[rng() % 16];
    text += ' ';
    text += words2[rng() % 8];
    text += " n°";
    text += std::to_string(100 + rng() % 900);
    return text;
}

struct Record
{
    std::string operation;
    int year, month;
    double amount;
    int flag;
};

Record makeRecord(std::mt19937 &rng, int period)
{
    Record r;
    r.operation = label(rng);
    r.year = firstYear + period / 12;
    r.month = 1 + period % 12;
    // Amounts with cents, from 0.01 to 2500.00, held as the double the text converts to.
    const std::uint32_t cents = 1 + rng() % 250000;
    r.amount = cents / 100.0;
    r.flag = int(rng() & 1u); // half true
    return r;
}

void writeTable(const QString &path, const TableFile &file, int tableIndex, const Layout &layout)
{
    // The table component makes the file, so that its layout is exactly the program's.
    brelo::Table::createFile(path, file.incomes ? brelo::FlagField::Comptabilise : brelo::FlagField::Effectue);
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(db, "open");
    try {
        // A cache file that a crash spoils is simply written again: no journal needed.
        exec(db, "PRAGMA journal_mode=OFF");
        exec(db, "PRAGMA synchronous=OFF");
        exec(db, "BEGIN");
        sqlite3_stmt *insert = nullptr;
        const std::string sql = std::string("INSERT INTO operations (Operation, Annee, Mois, Valeur, ")
            + file.flagField + ") VALUES (?, ?, ?, ?, ?)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
            fail(db, "prepare");
        std::mt19937 rng(seed + 7919u * std::uint32_t(tableIndex));
        const bool withSource = layout.sourceRecords > 0 && tableIndex == 0;
        const bool empty = layout.sourceRecords > 0 && tableIndex != 0;
        const int sourcePeriod = (layout.sourceYear - firstYear) * 12 + layout.sourceMonth - 1;
        const long long spread = empty ? 0 : withSource ? layout.records - layout.sourceRecords : layout.records;
        // The spread records cover every period except the source one, which gets its
        // records as one block at its place in the table's order.
        const int periods = withSource ? periodCount - 1 : periodCount;
        long long written = 0;
        auto put = [&](const Record &r) {
            sqlite3_bind_text(insert, 1, r.operation.c_str(), int(r.operation.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, r.year);
            sqlite3_bind_double(insert, 3, r.month);
            sqlite3_bind_double(insert, 4, r.amount);
            sqlite3_bind_int(insert, 5, r.flag);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(db, "insert");
            sqlite3_reset(insert);
            ++written;
        };
        bool sourceDone = !withSource;
        for (long long i = 0; i < spread; ++i) {
            int period = int(i * periods / spread);
            if (withSource && period >= sourcePeriod)
                ++period; // skip the source period
            if (!sourceDone && period > sourcePeriod) {
                for (int s = 0; s < layout.sourceRecords; ++s)
                    put(makeRecord(rng, sourcePeriod));
                sourceDone = true;
            }
            put(makeRecord(rng, period));
        }
        if (!sourceDone)
            for (int s = 0; s < layout.sourceRecords; ++s)
                put(makeRecord(rng, sourcePeriod));
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
        if (layout.coveringIndex)
            exec(db, std::string("CREATE INDEX operations_period ON operations (Annee, Mois, ")
                         + file.flagField + ", Valeur)");
        // The table component keeps its files in rollback-journal mode; leave the file so.
        exec(db, "PRAGMA journal_mode=DELETE");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
    if (sqlite3_close(db) != SQLITE_OK)
        throw std::runtime_error("close failed");
}

QString cacheRoot()
{
    QString root = qEnvironmentVariable("BRELO_BENCH_DATA");
    if (root.isEmpty())
        root = QStringLiteral(BRELO_BENCH_DATA_DIR);
    QDir().mkpath(root);
    return root;
}

QString folderName(const Layout &l)
{
    QString name = QStringLiteral("w%1-r%2").arg(generatorVersion).arg(l.records);
    if (l.sourceRecords > 0)
        name += QStringLiteral("-s%1-%2-%3").arg(l.sourceYear).arg(l.sourceMonth).arg(l.sourceRecords);
    if (l.coveringIndex)
        name += QStringLiteral("-ix");
    return name;
}

} // namespace

const std::array<TableFile, 4> &tableFiles()
{
    static const std::array<TableFile, 4> files{{
        {"entreregul.db", "Comptabilise", true},
        {"sortiesregul.db", "Effectue", false},
        {"entreiregul.db", "Comptabilise", true},
        {"sortiesiregul.db", "Effectue", false},
    }};
    return files;
}

QString folder(const Layout &layout)
{
    const QString path = cacheRoot() + QLatin1Char('/') + folderName(layout);
    const QString complete = path + QStringLiteral("/complete");
    if (QFileInfo::exists(complete))
        return path;
    // Two benchmark programs may ask for the same folder at once.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("cannot lock the cache folder");
    if (QFileInfo::exists(complete))
        return path;
    // Written beside the final place and renamed into it, so that an interrupted
    // generation never leaves a folder that looks complete.
    QDir(path).removeRecursively();
    const QString partial = path + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    QDir().mkpath(partial);
    int index = 0;
    for (const TableFile &file : tableFiles()) {
        writeTable(partial + QLatin1Char('/') + QLatin1String(file.fileName), file, index, layout);
        ++index;
    }
    QFile marker(partial + QStringLiteral("/complete"));
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the cache marker");
    marker.close();
    if (!QDir().rename(partial, path))
        throw std::runtime_error("cannot move the generated folder into place");
    return path;
}

void copyFolder(const QString &from, const QString &to, const char *onlyFile)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const TableFile &file : tableFiles()) {
        if (onlyFile && std::strcmp(onlyFile, file.fileName) != 0)
            continue;
        const QString name = QLatin1String(file.fileName);
        const QString copy = to + QLatin1Char('/') + name;
        if (!QFile::copy(from + QLatin1Char('/') + name, copy))
            throw std::runtime_error("cannot copy " + (from + QLatin1Char('/') + name).toStdString());
        QFile written(copy);
        if (!written.open(QIODevice::ReadOnly) || ::fdatasync(written.handle()) != 0)
            throw std::runtime_error("cannot write " + copy.toStdString() + " through to the disk");
    }
    // The new names too.
    const int directory = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || ::fsync(directory) != 0)
        throw std::runtime_error("cannot write " + to.toStdString() + " through to the disk");
    ::close(directory);
}

QString scratchFolder(const QString &name)
{
    const QString path = cacheRoot() + QStringLiteral("/scratch/") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

qint64 filesSize(const QString &folder)
{
    qint64 total = 0;
    for (const TableFile &file : tableFiles())
        total += QFileInfo(folder + QLatin1Char('/') + QLatin1String(file.fileName)).size();
    return total;
}

} // namespace benchdata
