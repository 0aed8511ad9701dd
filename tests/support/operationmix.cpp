/*
 * Drives open tables with a random stream of operations and tells each one as text through m_say.
 * step() draws a table and a kind of operation; the method for that kind prepares it, says
 * "begin", makes the write, then says "done". That order lets a reader of the lines know which
 * operation was under way when the writing stopped. Every draw comes from the one generator, so
 * the same seed on tables with the same contents gives the same stream.
 */
#include "operationmix.h"

#include "operationledger.h"

#include "filtertext.h"
#include "monthcopy.h"
#include "table.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace brelo::test {

namespace {

QString numberField(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("-");
}

// The five words of a record in a report line.
QString reportWords(const Rec &f)
{
    // Hexadecimal keeps blanks and line ends in a label from splitting the report line. valuesOf()
    // turns an empty label into a missing one, so this word is never empty.
    const QString label = f.label ? QString::fromLatin1(f.label->toUtf8().toHex()) : QStringLiteral("-");
    const QString flag = f.flag ? (*f.flag ? QStringLiteral("1") : QStringLiteral("0")) : QStringLiteral("-");
    return QStringList{label, numberField(f.annee), numberField(f.mois), numberField(f.valeur), flag}.join(u' ');
}

} // namespace

// Only the pointers are kept, so the tables must outlive this object, and step() needs at least
// one of them.
OperationMix::OperationMix(std::vector<Table *> tables, std::uint64_t seed, std::function<void(const QString &)> say)
    : m_random(seed), m_tables(std::move(tables)), m_say(std::move(say))
{
}

void OperationMix::step()
{
    const int which = pick(0, int(m_tables.size()) - 1);
    Table &t = *m_tables[std::size_t(which)];
    const QString tag = QString::number(which + 1);
    const int count = t.recordCount();
    // Deletes keep the tables from growing without end over a long run.
    const int roll = pick(0, 99) + (count > 300 ? 25 : 0);
    // An empty table can only be inserted into: the other operations pick an existing row.
    if (count == 0 || roll < 35) {
        insert(t, tag, false);
    } else if (roll < 45) {
        insert(t, tag, true);
    } else if (roll < 68) {
        rewrite(t, tag);
    } else if (roll < 85) {
        // copy() announces nothing before it returns false, so the insert takes its place without
        // leaving an unfinished report.
        if (!copy(t, tag))
            insert(t, tag, false);
    } else {
        remove(t, tag);
    }
}

QString OperationMix::randomLabel()
{
    static const QStringList pieces{
        QStringLiteral("Loyer"), QStringLiteral("Salaire"), QStringLiteral("Électricité"), QStringLiteral(" "),
        QStringLiteral("l'épargne"), QStringLiteral("\"guillemets\""), QStringLiteral("'; DROP TABLE operations; --"),
        QStringLiteral("💶"), QStringLiteral("שלום"), QStringLiteral("\u202Eà rebours"), QStringLiteral("\t"),
        QStringLiteral("ligne\nsuivante"), QStringLiteral("%s%n"), QStringLiteral("\\0"), QStringLiteral("0123456789")};
    QString label;
    const int target = chance(10) ? 255 : pick(1, 80);
    // Lengths count code points, so the emoji is one although it takes two UTF-16 units. Whole
    // pieces are added, so a label may pass its target: a target of 3 can give "Salaire".
    while (label.toUcs4().size() < target)
        label += pieces.at(pick(0, int(pieces.size()) - 1));
    // Stay within the 255 characters a label holds: the test compares labels exactly.
    const QList<uint> codePoints = label.toUcs4();
    if (codePoints.size() > 255)
        label = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 255);
    return label;
}

// Sets some or all fields of the pending record from texts, as the save sequence does.
void OperationMix::setFields(Table &t, bool all)
{
    // With all set, the first draw is skipped, but the inner one can still leave a field untouched
    // or the label empty.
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
        // A draw of -123456 becomes the text "-1234,56".
        if (!chance(3))
            t.setFieldText(QStringLiteral("Valeur"), QString::number(pick(-500000, 500000) / 100.0, 'f', 2).replace(u'.', u','));
    }
    if (all || chance(50)) {
        if (!chance(5))
            t.setFieldBool(t.flagFieldName(), chance(50));
    }
}

void OperationMix::insert(Table &t, const QString &tag, bool bySettling)
{
    t.append();
    // At least one field, so that the record is stored and not dropped.
    t.setFieldText(QStringLiteral("Operation"), randomLabel());
    setFields(t, chance(70));
    const QString what = bySettling ? QStringLiteral("settle") : QStringLiteral("insert");
    // The words are read back from the pending record, so they tell what the component holds, not
    // the texts given to it.
    m_say(QStringLiteral("begin %1 %2 %3").arg(what, tag, reportWords(valuesOf(t))));
    if (bySettling)
        t.first();
    else
        t.post();
    // The new record is expected to be the last one; its N is read there.
    t.last();
    m_say(QStringLiteral("done %1 %2 %3").arg(what, tag).arg(t.fieldInteger(QStringLiteral("N"))));
}

void OperationMix::rewrite(Table &t, const QString &tag)
{
    t.moveTo(pick(0, t.recordCount() - 1));
    const std::int32_t n = t.fieldInteger(QStringLiteral("N"));
    t.edit();
    setFields(t, chance(30));
    // Set after setFields(), so a rewrite always ends with a new, non-empty label.
    t.setFieldText(QStringLiteral("Operation"), randomLabel());
    m_say(QStringLiteral("begin rewrite %1 %2 %3").arg(tag).arg(n).arg(reportWords(valuesOf(t))));
    t.post();
    m_say(QStringLiteral("done rewrite %1 %2").arg(tag).arg(n));
}

void OperationMix::remove(Table &t, const QString &tag)
{
    t.moveTo(pick(0, t.recordCount() - 1));
    // N is read while the record still exists, for both lines.
    const std::int32_t n = t.fieldInteger(QStringLiteral("N"));
    m_say(QStringLiteral("begin delete %1 %2").arg(tag).arg(n));
    t.deleteRecord();
    m_say(QStringLiteral("done delete %1 %2").arg(tag).arg(n));
}

// The month-to-month copy, by the copy panel's own walk. Returns false when no period is fit
// to copy (none with a year, a month and every amount).
bool OperationMix::copy(Table &t, const QString &tag)
{
    t.moveTo(pick(0, t.recordCount() - 1));
    const QString year = t.fieldText(QStringLiteral("Annee"));
    const QString month = t.fieldText(QStringLiteral("Mois"));
    if (year.isEmpty() || month.isEmpty())
        return false;
    t.setFiltered(false);
    t.setFilter(yearClause(year, true) + monthClause(month));
    t.setFiltered(true);
    const int k = t.recordCount();
    // A period is copied only if it has 1 to 25 records, each with an amount.
    bool fit = k > 0 && k <= 25;
    for (int row = 0; fit && row < k; ++row) {
        t.moveTo(row);
        fit = !t.fieldText(QStringLiteral("Valeur")).isEmpty();
    }
    if (!fit) {
        // The filter must come off here too, or the insert that follows and later steps would see
        // only this period.
        t.setFiltered(false);
        return false;
    }
    const bool samePeriod = chance(15);
    const QString destYear = samePeriod ? year : QString::number(pick(2004, 2006));
    const QString destMonth = samePeriod ? month : QString::number(pick(1, 12));

    m_say(QStringLiteral("begin copy %1 %2 %3 %4 %5 %6").arg(tag, year, month, destYear, destMonth).arg(k));
    std::optional<RecordTexts> copied;
    copyPeriod(t, {year, month, destYear, destMonth}, copied);

    t.setFiltered(false);
    QStringList numbers;
    // With the filter off, the k copies are the last rows: after copying 3 into a table that now
    // has 43, rows 40 to 42.
    for (int row = t.recordCount() - k; row < t.recordCount(); ++row) {
        t.moveTo(row);
        numbers << QString::number(t.fieldInteger(QStringLiteral("N")));
    }
    m_say(QStringLiteral("done copy %1 %2").arg(tag, numbers.join(u' ')));
    return true;
}

} // namespace brelo::test
