// The crash writer: a stream of saves, rewrites, deletes and month-to-month copies on two
// table files, for the crash durability test, which kills it at random moments.
//
//     brelo-crashwriter <folder> <seed> [operations]
//
// It opens entreregul.db (Table1, Comptabilise) and sortiesregul.db (Table2, Effectue) in
// folder and writes until it is killed (or until it has made the given number of
// operations). Each operation is announced on standard output before the write that makes
// it, and reported right after the table component returned from it, one line each:
//
//     ready
//     begin insert <t> <record>          done insert <t> <N>
//     begin settle <t> <record>          done settle <t> <N>      (stored by a move's settling)
//     begin rewrite <t> <N> <record>     done rewrite <t> <N>
//     begin delete <t> <N>               done delete <t> <N>
//     begin copy <t> <source year> <source month> <destination year> <destination month> <k>
//                                        done copy <t> <N of each copy, in the order added>
//
// <t> is 1 or 2; <record> is five fields separated by blanks: the label as hexadecimal
// UTF-8, the year, the month and the amount with 17 significant digits, the flag as 1 or 0,
// each "-" when empty. Each line goes out in one write(2), so that what the test reads
// after a kill is whole lines. Any error of the table component ends the writer with
// status 2 and the message on standard error: the test counts that as a failure.
#include "errors.h"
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
#include <optional>
#include <random>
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

struct Fields
{
    std::optional<QString> label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
};

QString numberField(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("-");
}

QString describe(const Fields &f)
{
    const QString label = f.label ? QString::fromLatin1(f.label->toUtf8().toHex()) : QStringLiteral("-");
    const QString flag = f.flag ? (*f.flag ? QStringLiteral("1") : QStringLiteral("0")) : QStringLiteral("-");
    return QStringList{label, numberField(f.annee), numberField(f.mois), numberField(f.valeur), flag}.join(u' ');
}

class Writer
{
public:
    Writer(const QString &folder, std::uint64_t seed) : m_random(seed)
    {
        m_tables[0] = std::make_unique<Table>(QStringLiteral("Table1"), QDir(folder).filePath(QStringLiteral("entreregul.db")),
                                              FlagField::Comptabilise);
        m_tables[1] = std::make_unique<Table>(QStringLiteral("Table2"), QDir(folder).filePath(QStringLiteral("sortiesregul.db")),
                                              FlagField::Effectue);
        for (auto &t : m_tables)
            t->open();
    }

    void step()
    {
        const int which = pick(0, 1);
        Table &t = *m_tables[std::size_t(which)];
        const QString tag = QString::number(which + 1);
        const int count = t.recordCount();
        // Deletes keep the tables from growing without end over a long run.
        const int roll = pick(0, 99) + (count > 300 ? 25 : 0);
        if (count == 0 || roll < 35) {
            insert(t, tag, false);
        } else if (roll < 45) {
            insert(t, tag, true);
        } else if (roll < 68) {
            rewrite(t, tag);
        } else if (roll < 85) {
            if (!copy(t, tag))
                insert(t, tag, false);
        } else {
            remove(t, tag);
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    QString randomLabel()
    {
        static const QStringList pieces{
            QStringLiteral("Loyer"), QStringLiteral("Salaire"), QStringLiteral("Électricité"), QStringLiteral(" "),
            QStringLiteral("l'épargne"), QStringLiteral("\"guillemets\""), QStringLiteral("'; DROP TABLE operations; --"),
            QStringLiteral("💶"), QStringLiteral("שלום"), QStringLiteral("\u202Eà rebours"), QStringLiteral("\t"),
            QStringLiteral("ligne\nsuivante"), QStringLiteral("%s%n"), QStringLiteral("\\0"), QStringLiteral("0123456789")};
        QString label;
        const int target = chance(10) ? 255 : pick(1, 80);
        while (label.toUcs4().size() < target)
            label += pieces.at(pick(0, int(pieces.size()) - 1));
        // Stay within the 255 characters a label holds: the test compares labels exactly.
        const QList<uint> codePoints = label.toUcs4();
        if (codePoints.size() > 255)
            label = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 255);
        return label;
    }

    // Sets some or all fields of the pending record from texts, as the save sequence does.
    void setFields(Table &t, bool all)
    {
        if (all || chance(60))
            t.setFieldText(QStringLiteral("Operation"), chance(5) ? QString() : randomLabel());
        if (all || chance(50)) {
            if (!chance(3))
                t.setFieldText(QStringLiteral("Annee"), QString::number(pick(2004, 2006)));
        }
        if (all || chance(50)) {
            if (!chance(3))
                t.setFieldText(QStringLiteral("Mois"), QString::number(pick(1, 12)));
        }
        if (all || chance(50)) {
            if (!chance(3))
                t.setFieldText(QStringLiteral("Valeur"), QString::number(pick(-500000, 500000) / 100.0, 'f', 2).replace(u'.', u','));
        }
        if (all || chance(50)) {
            if (!chance(5))
                t.setFieldBool(t.flagFieldName(), chance(50));
        }
    }

    // The pending record's values as the table holds them now.
    static Fields pendingFields(const Table &t)
    {
        Fields f;
        const QString label = t.fieldText(QStringLiteral("Operation"));
        if (!label.isEmpty())
            f.label = label;
        const auto number = [&t](const QString &name) -> std::optional<double> {
            if (t.fieldText(name).isEmpty())
                return std::nullopt;
            return t.fieldFloat(name);
        };
        f.annee = number(QStringLiteral("Annee"));
        f.mois = number(QStringLiteral("Mois"));
        f.valeur = number(QStringLiteral("Valeur"));
        const QString flag = t.fieldText(t.flagFieldName());
        if (!flag.isEmpty())
            f.flag = flag == QStringLiteral("Vrai");
        return f;
    }

    void insert(Table &t, const QString &tag, bool bySettling)
    {
        t.append();
        // At least one field, so that the record is stored and not dropped.
        t.setFieldText(QStringLiteral("Operation"), randomLabel());
        setFields(t, chance(70));
        const QString what = bySettling ? QStringLiteral("settle") : QStringLiteral("insert");
        say(QStringLiteral("begin %1 %2 %3").arg(what, tag, describe(pendingFields(t))));
        if (bySettling)
            t.first();
        else
            t.post();
        t.last();
        say(QStringLiteral("done %1 %2 %3").arg(what, tag).arg(t.fieldInteger(QStringLiteral("N"))));
    }

    void rewrite(Table &t, const QString &tag)
    {
        t.moveTo(pick(0, t.recordCount() - 1));
        const std::int32_t n = t.fieldInteger(QStringLiteral("N"));
        t.edit();
        setFields(t, chance(30));
        t.setFieldText(QStringLiteral("Operation"), randomLabel());
        say(QStringLiteral("begin rewrite %1 %2 %3").arg(tag).arg(n).arg(describe(pendingFields(t))));
        t.post();
        say(QStringLiteral("done rewrite %1 %2").arg(tag).arg(n));
    }

    void remove(Table &t, const QString &tag)
    {
        t.moveTo(pick(0, t.recordCount() - 1));
        const std::int32_t n = t.fieldInteger(QStringLiteral("N"));
        say(QStringLiteral("begin delete %1 %2").arg(tag).arg(n));
        t.deleteRecord();
        say(QStringLiteral("done delete %1 %2").arg(tag).arg(n));
    }

    // The month-to-month copy as the copy panel runs it: the source period filtered, the
    // last record copied first, then the others in order, all in one transaction. Returns
    // false when no period is fit to copy (none with a year, a month and every amount).
    bool copy(Table &t, const QString &tag)
    {
        t.moveTo(pick(0, t.recordCount() - 1));
        const QString year = t.fieldText(QStringLiteral("Annee"));
        const QString month = t.fieldText(QStringLiteral("Mois"));
        if (year.isEmpty() || month.isEmpty())
            return false;
        t.setFiltered(false);
        t.setFilter(QStringLiteral(" ANNEE = '%1'AND MOIS = '%2'").arg(year, month));
        t.setFiltered(true);
        const int k = t.recordCount();
        bool fit = k > 0 && k <= 25;
        for (int row = 0; fit && row < k; ++row) {
            t.moveTo(row);
            fit = !t.fieldText(QStringLiteral("Valeur")).isEmpty();
        }
        if (!fit) {
            t.setFiltered(false);
            return false;
        }
        const bool samePeriod = chance(15);
        const QString destYear = samePeriod ? year : QString::number(pick(2004, 2006));
        const QString destMonth = samePeriod ? month : QString::number(pick(1, 12));
        const QString flag = t.flagFieldName();

        say(QStringLiteral("begin copy %1 %2 %3 %4 %5 %6").arg(tag, year, month, destYear, destMonth).arg(k));
        const auto copyCurrent = [&] {
            const QString label = t.fieldText(QStringLiteral("Operation"));
            const QString amount = t.fieldText(QStringLiteral("Valeur"));
            t.append();
            t.setFieldText(QStringLiteral("Operation"), label);
            t.setFieldText(QStringLiteral("Annee"), destYear);
            t.setFieldText(QStringLiteral("Mois"), destMonth);
            t.setFieldText(QStringLiteral("Valeur"), amount);
            t.setFieldBool(flag, false);
            t.post();
        };
        t.beginTransaction();
        t.last();
        copyCurrent();
        for (int c = 0; c < k - 1; ++c) {
            t.moveTo(c);
            copyCurrent();
        }
        t.moveTo(k - 1);
        t.commitTransaction();

        t.setFiltered(false);
        QStringList numbers;
        for (int row = t.recordCount() - k; row < t.recordCount(); ++row) {
            t.moveTo(row);
            numbers << QString::number(t.fieldInteger(QStringLiteral("N")));
        }
        say(QStringLiteral("done copy %1 %2").arg(tag, numbers.join(u' ')));
        return true;
    }

    std::mt19937_64 m_random;
    std::array<std::unique_ptr<Table>, 2> m_tables;
};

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
        Writer writer(args.at(1), seed);
        say(QStringLiteral("ready"));
        for (long long done = 0; limit < 0 || done < limit; ++done)
            writer.step();
    } catch (const brelo::AppError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
