// Model-based test of the table component: random sequences of its operations (moves,
// append, edit, fields set from valid and invalid texts, post, delete, filter texts valid
// and invalid, the filter switch, failing writes, close and reopen), checked after every
// step against a small reference model, written here, of what the commands rely on: the
// view, the current record, the state and its modified mark, the field texts and values,
// the grid's rows, the error texts, and the stored records read back from the file at
// each close.
//
// CI runs a few fixed seeds. By hand (Qt Test gives one test function 5 minutes in all
// unless QTEST_FUNCTION_TIMEOUT, in milliseconds, says otherwise):
//     BRELO_MODEL_STEPS=20000 BRELO_MODEL_SEEDS=24 QTEST_FUNCTION_TIMEOUT=3600000 tst_model
//                                                                longer runs, seeds 1..24
//     BRELO_MODEL_SEED=17 tst_model                              one seed
//     BRELO_MODEL_REPLAY=/tmp/case.json tst_model                a printed failing case
// A failing sequence is cut down to a short one that still fails, printed, and written to
// a file that BRELO_MODEL_REPLAY replays.

#include "errors.h"
#include "fixtures.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using brelo::AppError;
using brelo::FlagField;
using brelo::Table;

namespace {

// ---- Steps ----

enum class Op {
    // The order is that of kOpNames, which is indexed by the operation's number. A new operation
    // needs its name at the same place there, and a case in Model::run and in perform.
    First, Last, Next, Prior, MoveTo, Append, Edit, SetText, SetBool, Post, Delete,
    SetFilter, SetFiltered, Reopen, FailNextWrite, DropOnSettle, BadField
};

// These names are what a saved case contains. Renaming one makes older case files unreadable to
// fromJson, while reordering is harmless if Op is reordered alike.
const char *const kOpNames[] = {"first", "last", "next", "prior", "moveTo", "append", "edit", "setText",
                                "setBool", "post", "delete", "setFilter", "setFiltered", "reopen",
                                "failNextWrite", "dropOnSettle", "badField"};

// One operation with its arguments. The same step is given to the component by perform and to the
// model by Model::apply, so both get identical input.
struct Step
{
    Op op = Op::First;
    QString field;  // SetText
    QString text;   // SetText, SetFilter, BadField
    int number = 0; // MoveTo: the row; FailNextWrite: the SQLite code
    bool on = false; // SetBool, SetFiltered; Reopen: a new table component (a new start)
};

// Writes just the arguments that the operation uses, which keeps a printed case short. The
// operation goes by name, not number.
QJsonObject toJson(const Step &s)
{
    QJsonObject o{{QStringLiteral("op"), QString::fromLatin1(kOpNames[int(s.op)])}};
    switch (s.op) {
    case Op::SetText: o[QStringLiteral("field")] = s.field; o[QStringLiteral("text")] = s.text; break;
    case Op::SetFilter:
    case Op::BadField: o[QStringLiteral("text")] = s.text; break;
    case Op::MoveTo:
    case Op::FailNextWrite: o[QStringLiteral("number")] = s.number; break;
    case Op::SetBool:
    case Op::SetFiltered:
    case Op::Reopen: o[QStringLiteral("on")] = s.on; break;
    default: break;
    }
    return o;
}

// The reverse of toJson. Absent arguments read as an empty text, 0 or false, which suits the
// operations that do not use them; an unknown operation gives nothing, and the replay then stops.
std::optional<Step> fromJson(const QJsonObject &o)
{
    Step s;
    const QString name = o[QStringLiteral("op")].toString();
    bool found = false;
    for (int i = 0; i < int(std::size(kOpNames)); ++i) {
        if (name == QLatin1String(kOpNames[i])) {
            s.op = Op(i);
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    s.field = o[QStringLiteral("field")].toString();
    s.text = o[QStringLiteral("text")].toString();
    s.number = o[QStringLiteral("number")].toInt();
    s.on = o[QStringLiteral("on")].toBool();
    return s;
}

// What a run is made of besides its steps.
struct Setup
{
    // Decides the decimal separator: a point in English, a comma in French. The error texts and
    // the words for the flag stay French in both.
    bool english = false;
    FlagField flag = FlagField::Comptabilise;
};

QLocale localeOf(const Setup &setup)
{
    return setup.english ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::French, QLocale::France);
}

// The flag column has one of two names, depending on the table. The other name is then an unknown
// field, which the filter texts make use of.
QString flagNameOf(FlagField flag)
{
    return flag == FlagField::Comptabilise ? QStringLiteral("Comptabilise") : QStringLiteral("Effectue");
}

// ---- The reference model ----

// The number reading rule: blanks, an optional sign, a mantissa of digits with
// at most one decimal separator (a lone separator reads as 0), an optional exponent of an E
// in either case, an optional sign and digits, blanks, nothing else.
std::optional<double> readNumber(const QString &text, const QString &separator)
{
    // Checked characters are gathered in c with a point for the separator, then converted. With a
    // comma as separator, " -,5E2 " gathers "-.5e2" and gives -50. Nothing is returned when the
    // text breaks the rule, which callers must tell apart from 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    QByteArray c;
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        c += char(text[i++].unicode());
    bool digits = false, point = false;
    for (;;) {
        // isDigit also accepts the digits of other scripts; the limit to ASCII refuses a text such
        // as "२०".
        if (i < n && text[i].isDigit() && text[i].unicode() < 0x80) {
            c += char(text[i++].unicode());
            // Accepted once. At a second separator the loop stops, and the check for leftover text
            // refuses "1,2,3".
            digits = true;
        } else if (!point && QStringView(text).mid(i).startsWith(separator)) {
            c += '.';
            point = true;
            i += separator.size();
        } else {
            break;
        }
    }
    // Refuses an empty text, a lone sign and "E3", where an exponent has no mantissa before it.
    if (!digits && !point)
        return std::nullopt;
    if (!digits)
        c += '0';
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        c += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            c += char(text[i++].unicode());
        bool exponent = false;
        while (i < n && text[i].isDigit() && text[i].unicode() < 0x80) {
            c += char(text[i++].unicode());
            exponent = true;
        }
        // An E must be followed by digits: "1E" and "1e+" are no numbers, rather than a 1 with
        // something after it.
        if (!exponent)
            return std::nullopt;
    }
    // Blanks are spaces alone, so "5\t" still has a character left and is refused.
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return std::strtod(c.constData(), nullptr);
}

// The general number format within the range the generator keeps to (no exponent form).
QString numberText(double v, const QLocale &locale)
{
    // Also catches negative zero, which "-," reads as and which must show as "0".
    if (v == 0)
        return QStringLiteral("0");
    // Fifteen significant digits, no grouping: 12.5 gives "12.5", then "12,5" in French. A
    // difference beyond those digits is not visible here, which is why the seen functions also
    // print one value with 17.
    QString s = QString::number(v, 'g', 15);
    return s.replace(u'.', locale.decimalPoint());
}

// A label keeps its first 255 characters.
QString cut255(const QString &text)
{
    // Counts code points, not UTF-16 units, so a cut cannot split a surrogate pair: 255 emoji of
    // two units each are kept whole. A letter and its combining accent count as two.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= 255)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 255);
}

// A record as the file holds it. An absent optional is an empty field, stored as NULL, and differs
// from 0 or false; an empty label is stored as NULL too.
struct Rec
{
    QString label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
    // Given by the model when the record is first posted and kept through later edits.
    qint32 n = 0;
};

// One "field = constant" of a filter. The number serves Annee and Mois, the boolean serves Flag.
struct Comparison
{
    enum Kind { Annee, Mois, Flag } kind;
    double number = 0;
    bool flag = false;
};

// What a step must end with.
struct Outcome
{
    enum Kind { Done, Fails, FailsSomehow } kind = Done; // FailsSomehow: any message of the table
    QString text;
};

// Thrown from any depth of run to end the step at the point of failure, and caught in apply. What
// the step had changed before that point stays changed, such as a record posted before a bad
// filter text was read.
struct ModelError
{
    Outcome outcome;
};

// The expected behaviour on plain vectors. It keeps the stored records and one pending copy, and
// works out the view afresh when asked, so a change to a record or to the filter shows at once.
// Steps come in through apply; readTarget, text and view are what the comparison reads.
class Model
{
public:
    explicit Model(const Setup &setup) : m_locale(localeOf(setup)), m_flagName(flagNameOf(setup.flag)) {}

    // Compared with the component's state by number through stateName, so the order matters. The
    // model never enters Closed; it is there to keep the numbers of the others in line.
    enum class State { Closed, Browse, Edit, Insert };

    // In the order in which they were added, whether the filter lets them through or not.
    std::vector<Rec> records;
    State state = State::Browse;
    // A row of the view, not a place in records: view()[cur] gives that place. It is -1 when the
    // view is empty, and during an insert it keeps its former value, because the new record has no
    // row in the view yet.
    int cur = -1;
    // Set when a field has been set, even to the value it had. It decides whether leaving the
    // record posts it or drops it.
    bool modified = false;
    // Makes the next settling drop a modified record. It lasts for one pending record at most,
    // since begin, post and dropPending clear it.
    bool drop = false;
    // The working copy that fields are set on. The stored record stays as it was until post writes
    // this over it.
    Rec pending;
    // The last text that was accepted; prepared is its parsed form. The two change together, so a
    // refused text leaves the earlier filter in force.
    QString filterText;
    std::vector<Comparison> prepared;
    bool filtered = false;
    // Not lowered by a delete nor reset by a reopening, so a number is not given twice in a run.
    qint32 lastN = 0;
    // The SQLite code that the next write fails with, or 0. It stays armed through steps that
    // write nothing.
    int failNext = 0;

    const QString &flagName() const { return m_flagName; }
    const QLocale &locale() const { return m_locale; }
    QString separator() const { return m_locale.decimalPoint(); }

    // True when all comparisons hold, hence for every record when there are none. Values are
    // compared as numbers, so '2005', '+2005' and '2005,00' select the same records.
    bool matches(const Rec &r) const
    {
        for (const Comparison &c : prepared) {
            // An empty field matches no constant (the system never filters on one).
            switch (c.kind) {
            case Comparison::Annee: if (!r.annee || *r.annee != c.number) return false; break;
            case Comparison::Mois: if (!r.mois || *r.mois != c.number) return false; break;
            case Comparison::Flag: if (!r.flag || *r.flag != c.flag) return false; break;
            }
        }
        return true;
    }
    // Worked out from the start at each call and returned by value. A caller that changes records
    // must ask again, or take the place it needs beforehand as post does.
    std::vector<int> view() const
    {
        std::vector<int> v;
        for (int i = 0; i < int(records.size()); ++i) {
            if (!filtered || matches(records[std::size_t(i)]))
                v.push_back(i);
        }
        return v;
    }
    int viewSize() const { return int(view().size()); }
    bool pendingState() const { return state == State::Edit || state == State::Insert; }

    // The record that field reads look at: the pending one, the current one, or none.
    const Rec *readTarget() const
    {
        // The pointer leads into the model itself and is good only until the next step changes the
        // records.
        if (pendingState())
            return &pending;
        if (cur < 0)
            return nullptr;
        return &records[std::size_t(view()[std::size_t(cur)])];
    }

    // Field names are matched in any case. Whatever is not one of the five names tested is read as
    // the flag, so callers must pass known names; unknown ones are handled in run under BadField.
    QString text(const Rec *r, const QString &field) const
    {
        if (!r)
            return {};
        const QString f = field.toLower();
        if (f == u"operation")
            return r->label;
        if (f == u"annee")
            return r->annee ? numberText(*r->annee, m_locale) : QString();
        if (f == u"mois")
            return r->mois ? numberText(*r->mois, m_locale) : QString();
        if (f == u"valeur")
            return r->valeur ? numberText(*r->valeur, m_locale) : QString();
        // A new record has no number until it is posted, so it reads as empty. During an edit the
        // pending copy still carries the number of its record.
        if (f == u"n")
            return r == &pending && state == State::Insert ? QString() : QString::number(r->n);
        return r->flag ? (*r->flag ? QStringLiteral("Vrai") : QStringLiteral("Faux")) : QString();
    }

    // Runs a step and tells how it must end. A refusal comes back as an Outcome rather than as an
    // exception, so runSteps can set it beside the component's own error.
    Outcome apply(const Step &s)
    {
        try {
            run(s);
        } catch (const ModelError &e) {
            return e.outcome;
        }
        return {};
    }

    // Close and open again, as the same component or as a new one (a new start).
    void reopen(bool newComponent)
    {
        // A pending record is given up, not posted, even when modified. The records and the last
        // number stay, as they are in the file.
        state = State::Browse;
        modified = drop = false;
        pending = Rec();
        // The filter and an armed failure belong to the component, not to the file: they outlive
        // closing and opening the same one, and a new one starts without them.
        if (newComponent) {
            filterText.clear();
            prepared.clear();
            filtered = false;
            failNext = 0;
        }
        cur = viewSize() > 0 ? 0 : -1;
    }

private:
    // Marked as not returning so that parse may leave a variable unset on the branches that fail,
    // and BadField may end without a break.
    [[noreturn]] static void fail(const QString &text) { throw ModelError{{Outcome::Fails, text}}; }
    [[noreturn]] static void failSomehow() { throw ModelError{{Outcome::FailsSomehow, {}}}; }
    static QString table1(const QString &text) { return QStringLiteral("Table1: ") + text; }

    // Stands for the disk write and must come before any change to the records or to the state.
    // When it fails, the record is still pending with its modified mark, and the command can be
    // tried again.
    void write(const QString &what)
    {
        if (failNext) {
            // Disarmed before the failure is raised, so one armed failure strikes one write.
            const int code = failNext;
            failNext = 0;
            // The table tells the disk's failure in French.
            fail(table1(what + ((code & 0xff) == SQLITE_FULL ? QStringLiteral("disque plein") : QStringLiteral("erreur d'entrée-sortie"))));
        }
    }

    // Stores the pending record, modified or not, and goes back to browsing. Both the Post step
    // and settle come here; the caller makes sure that a record is pending.
    void post()
    {
        write(QStringLiteral("Impossible d'enregistrer les modifications : "));
        if (state == State::Insert) {
            Rec r = pending;
            // Numbered after the write has gone through, so a failed insert uses up no number.
            r.n = ++lastN;
            records.push_back(r);
            // A new record is the last one, so it is the last row if the filter lets it through.
            // If not, the last row still visible becomes current, or -1 when there is none.
            cur = viewSize() - 1;
        } else {
            // Taken before the record is replaced: afterwards the view may have lost this row, and
            // the same row would lead to another record.
            const int pos = view()[std::size_t(cur)];
            const qint32 n = records[std::size_t(pos)].n;
            records[std::size_t(pos)] = pending;
            records[std::size_t(pos)].n = n;
            // A rewritten record the filter no longer lets through leaves the view; the one
            // that followed it takes its row.
            if (cur >= viewSize())
                cur = viewSize() - 1;
        }
        state = State::Browse;
        modified = drop = false;
        pending = Rec();
    }

    void dropPending()
    {
        // After an abandoned insert the last row is current, not the one from before the append.
        // An abandoned edit stays on its row.
        if (state == State::Insert)
            cur = viewSize() - 1;
        state = State::Browse;
        modified = drop = false;
        pending = Rec();
    }

    // Ends a pending record before the table moves on. Moves, appends and filter changes call it
    // first. If its post fails, the exception leaves the whole step, so the move does not take
    // place and the record stays pending.
    void settle()
    {
        if (!pendingState())
            return;
        // An append followed by a move, with no field set in between, therefore leaves no empty
        // record behind.
        if (modified && !drop)
            post();
        else
            dropPending();
    }

    void begin(State s)
    {
        // Editing copies the current record and so needs a row in the view. Run turns an edit on
        // an empty view into an insert before it gets here.
        pending = s == State::Edit ? records[std::size_t(view()[std::size_t(cur)])] : Rec();
        state = s;
        modified = drop = false;
    }

    // Reads a chain of field = 'constant' joined by AND. In French, " ANNEE = '2005'AND MOIS =
    // '3'" gives two comparisons, 2005 and 3. It changes nothing in the model, so a text that
    // fails halfway has no effect. Plain syntax errors go to failSomehow because their wording is
    // not modelled.
    std::vector<Comparison> parse(const QString &t) const
    {
        std::vector<Comparison> out;
        qsizetype i = 0;
        const auto blanks = [&] {
            while (i < t.size() && t[i] == u' ')
                ++i;
        };
        // Takes letters, digits and underscores from the current place; an empty result means that
        // something else stands there.
        const auto word = [&] {
            const qsizetype start = i;
            while (i < t.size() && (t[i].isLetterOrNumber() || t[i] == u'_'))
                ++i;
            return t.mid(start, i - start);
        };
        blanks();
        // An empty or blank text is a valid filter with no comparison, so it lets every record
        // through.
        if (i == t.size())
            return out;
        for (;;) {
            blanks();
            // The name is kept as typed for the error text. "AND MOIS = '1'" therefore fails on
            // the field 'AND', since a leading AND is read as a name.
            const QString name = word();
            if (name.isEmpty())
                failSomehow();
            const QString lower = name.toLower();
            Comparison::Kind kind;
            if (lower == u"annee")
                kind = Comparison::Annee;
            else if (lower == u"mois")
                kind = Comparison::Mois;
            else if (lower == m_flagName.toLower())
                kind = Comparison::Flag;
            else
                fail(table1(QStringLiteral("Champ '%1' non trouvé").arg(name)));
            blanks();
            if (i == t.size() || t[i] != u'=')
                failSomehow();
            ++i;
            blanks();
            if (i == t.size() || t[i] != u'\'')
                failSomehow();
            ++i;
            QString constant;
            for (;;) {
                if (i == t.size())
                    failSomehow();
                // Two quotes in a row stand for one inside the constant: '20''05' reads as 20'05.
                // A single quote ends it, and the end of the text before that is a syntax error.
                if (t[i] == u'\'') {
                    if (i + 1 < t.size() && t[i + 1] == u'\'') {
                        constant += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                constant += t[i++];
            }
            Comparison c{kind};
            // Unlike field names and AND, the flag's constants must have exactly this case.
            if (kind == Comparison::Flag) {
                if (constant == u"True")
                    c.flag = true;
                else if (constant == u"False")
                    c.flag = false;
                else
                    failSomehow(); // the commands build no other flag constant
            } else {
                // Constants use the locale's separator, as typed numbers do. This error is the one
                // here without the "Table1: " prefix.
                const std::optional<double> v = readNumber(constant, separator());
                if (!v)
                    fail(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte").arg(constant));
                c.number = *v;
            }
            out.push_back(c);
            // No blank is needed between a closing quote and AND. After an AND another comparison
            // must follow, so a text ending in AND fails on the empty name.
            blanks();
            if (i == t.size())
                return out;
            if (word().toLower() != u"and")
                failSomehow();
        }
    }

    void first()
    {
        // On an empty view the current row is left alone, so the filter steps set it to -1
        // themselves before they call this.
        settle();
        if (viewSize() > 0)
            cur = 0;
    }

    // Settling comes before a row is worked out, because posting can lengthen or shorten the view
    // and move the current row.
    void run(const Step &s)
    {
        switch (s.op) {
        case Op::First: first(); break;
        case Op::Last:
            settle();
            if (viewSize() > 0)
                cur = viewSize() - 1;
            break;
        case Op::Next:
            settle();
            if (cur >= 0 && cur + 1 < viewSize())
                ++cur;
            break;
        case Op::Prior:
            settle();
            if (cur > 0)
                --cur;
            break;
        case Op::MoveTo: {
            // The grid's click: choosing the row that is already current is no move.
            const int current = state == State::Insert ? viewSize() : cur;
            if (s.number < 0 || s.number == current)
                break;
            settle();
            if (viewSize() > 0)
                cur = std::min(s.number, viewSize() - 1);
            break;
        }
        // Appending while a record is pending first posts or drops that one, so two appends in a
        // row without a field set add nothing.
        case Op::Append:
            settle();
            begin(State::Insert);
            break;
        case Op::Edit:
            // A second edit keeps the pending record with its values, its modified mark and its
            // drop mark.
            if (pendingState())
                break;
            begin(viewSize() == 0 ? State::Insert : State::Edit);
            break;
        // The record must be pending; runSteps turns away a sequence that breaks this. A refused
        // text changes neither the value nor the modified mark. As an empty text is refused too, a
        // number field once filled cannot be emptied this way.
        case Op::SetText: {
            const QString f = s.field;
            if (f == u"Operation") {
                pending.label = cut255(s.text);
            } else {
                const std::optional<double> v = readNumber(s.text, separator());
                if (!v)
                    fail(QStringLiteral("Valeur incorrecte pour le champ '%1'").arg(f));
                (f == u"Annee" ? pending.annee : f == u"Mois" ? pending.mois : pending.valeur) = *v;
            }
            modified = true;
            break;
        }
        case Op::SetBool:
            pending.flag = s.on;
            modified = true;
            break;
        case Op::Post:
            // An explicit post outside edit and insert is an error, while settle quietly does
            // nothing there.
            if (!pendingState())
                fail(table1(QStringLiteral("L'ensemble de données n'est pas en mode Edition ou Insertion")));
            post();
            break;
        case Op::Delete: {
            // Deleting a record not yet stored just abandons it. Nothing is written, so an armed
            // failure stays armed for a later step.
            if (state == State::Insert) {
                dropPending();
                break;
            }
            if (viewSize() == 0)
                fail(table1(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données vide")));
            write(QStringLiteral("Impossible de supprimer l'enregistrement : "));
            // Also done during an edit: the stored record goes, and the pending changes with it.
            // The next record takes the row, or the last row becomes current if there is none.
            records.erase(records.begin() + view()[std::size_t(cur)]);
            state = State::Browse;
            modified = drop = false;
            pending = Rec();
            if (cur >= viewSize())
                cur = viewSize() - 1;
            break;
        }
        case Op::SetFilter:
            settle();
            // Settling has already happened when a bad text is found. The parsed form is assigned
            // first: if parsing throws, both the old text and its comparisons remain.
            if (s.text != filterText) {
                prepared = parse(s.text);
                filterText = s.text;
                if (filtered)
                    cur = viewSize() > 0 ? 0 : -1;
            }
            // Setting the same text again is not parsed, yet with the filter on it still goes to
            // the first record.
            if (filtered)
                first();
            break;
        case Op::SetFiltered:
            settle();
            // The row is reset because it counts within the view, which switching the filter
            // replaces as a whole.
            if (s.on != filtered) {
                filtered = s.on;
                cur = viewSize() > 0 ? 0 : -1;
            }
            first();
            break;
        case Op::FailNextWrite: failNext = s.number; break;
        // Accepted in any state; without a pending record it has no effect, since beginning the
        // next one clears it.
        case Op::DropOnSettle: drop = true; break;
        case Op::BadField: fail(table1(QStringLiteral("Champ '%1' non trouvé").arg(s.text)));
        case Op::Reopen: break; // the runner closes and opens
        }
    }

    QLocale m_locale;
    QString m_flagName;
};

// ---- Comparing the component with the model ----

QString stateName(int s)
{
    // Indexed by the state's number for both the component and the model, so it is also where
    // their two orders must agree.
    static const char *const names[] = {"closed", "browse", "edit", "insert"};
    return QString::fromLatin1(names[s]);
}

QStringList fieldsRead(const QString &flagName)
{
    // The last two repeat known fields in another case, to check that the component finds fields
    // whatever their case.
    return {QStringLiteral("Operation"), QStringLiteral("Annee"), QStringLiteral("Mois"), QStringLiteral("Valeur"),
            flagName, QStringLiteral("N"), QStringLiteral("oPERATION"), flagName.toUpper()};
}

// Everything a command can see of a table, as lines of text.
QStringList seen(const Table &t)
{
    // Must write the same lines in the same order as the version for the model below, since the
    // two lists are compared line by line.
    QStringList out;
    out << QStringLiteral("state %1 modified %2 insert %3").arg(stateName(int(t.state()))).arg(t.modified()).arg(t.insertState())
        << QStringLiteral("filter [%1] switch %2").arg(t.filter()).arg(t.filtered())
        << QStringLiteral("count %1 rows %2 current %3").arg(t.recordCount()).arg(t.rowCount()).arg(t.currentRow());
    QStringList fields;
    for (const QString &f : fieldsRead(t.flagFieldName()))
        fields << t.fieldText(f);
    out << QStringLiteral("fields ") + fields.join(u'|');
    // Seventeen digits tell any two doubles apart, so a value that lost precision shows here
    // although its field text looks right.
    out << QStringLiteral("N %1 Valeur %2").arg(t.fieldInteger(QStringLiteral("N"))).arg(t.fieldFloat(QStringLiteral("Valeur")), 0, 'g', 17);
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < Table::ColumnCount; ++c)
            cells << t.cellText(r, c);
        out << QStringLiteral("row ") + cells.join(u'|');
    }
    return out;
}

QStringList seen(const Model &m)
{
    using S = Model::State;
    const std::vector<int> view = m.view();
    const int size = int(view.size());
    const bool insert = m.state == S::Insert;
    QStringList out;
    out << QStringLiteral("state %1 modified %2 insert %3").arg(stateName(int(m.state))).arg(m.modified).arg(insert)
        << QStringLiteral("filter [%1] switch %2").arg(m.filterText).arg(m.filtered)
        << QStringLiteral("count %1 rows %2 current %3").arg(size).arg(size + (insert ? 1 : 0)).arg(insert ? size : m.cur);
    const Rec *target = m.readTarget();
    QStringList fields;
    for (const QString &f : fieldsRead(m.flagName()))
        fields << m.text(target, f);
    out << QStringLiteral("fields ") + fields.join(u'|');
    // Read as an integer, the number is 0 both without a record and for one not yet posted.
    const qint32 n = !target || (m.state == S::Insert) ? 0 : target->n;
    const double valeur = target && target->valeur ? *target->valeur : 0.0;
    out << QStringLiteral("N %1 Valeur %2").arg(n).arg(valeur, 0, 'g', 17);
    // The order must be that of the component's columns, as its cells are read by column number.
    const auto cells = [&m](const Rec *r) {
        return QStringList{m.text(r, QStringLiteral("Operation")), m.text(r, QStringLiteral("Annee")),
                           m.text(r, QStringLiteral("Mois")), m.text(r, QStringLiteral("Valeur")),
                           m.text(r, m.flagName())}
            .join(u'|');
    };
    for (int r = 0; r < size; ++r) {
        // The row being edited shows the pending values, not the stored ones. The other rows come
        // from the records, through the view.
        const Rec *rec = m.state == S::Edit && r == m.cur ? &m.pending : &m.records[std::size_t(view[std::size_t(r)])];
        out << QStringLiteral("row ") + cells(rec);
    }
    if (insert)
        out << QStringLiteral("row ") + cells(&m.pending);
    return out;
}

QString firstDifference(const QStringList &expected, const QStringList &actual)
{
    // Runs to the end of the longer list, so an extra line on either side is found. An empty
    // result means that the lists agree.
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        if (expected.value(i) != actual.value(i))
            return QStringLiteral("line %1: expected [%2], got [%3]").arg(i).arg(expected.value(i), actual.value(i));
    }
    return {};
}

// Lists the records in full, whatever the filter. The format must stay the same as in the version
// that reads the file.
QStringList storedLines(const Model &m)
{
    QStringList out;
    for (const Rec &r : m.records) {
        const auto number = [](const std::optional<double> &v) { return v ? QString::number(*v, 'g', 17) : QStringLiteral("NULL"); };
        out << QStringLiteral("%1 {%2, %3, %4, %5, %6}")
                   .arg(r.n)
                   .arg(r.label.isEmpty() ? QStringLiteral("NULL") : r.label, number(r.annee), number(r.mois),
                        number(r.valeur), r.flag ? (*r.flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("NULL"));
    }
    return out;
}

QStringList storedLines(const QString &path)
{
    QStringList out;
    // The rows are compared by position, so the file's rows must come in the order in which the
    // records were added.
    for (const brelo::test::Row &r : brelo::test::readRows(path)) {
        const auto number = [](const QVariant &v) { return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble(), 'g', 17); };
        out << QStringLiteral("%1 {%2, %3, %4, %5, %6}")
                   .arg(r.n)
                   .arg(r.operation.isNull() ? QStringLiteral("NULL") : r.operation.toString(), number(r.annee),
                        number(r.mois), number(r.valeur),
                        r.flag.isNull() ? QStringLiteral("NULL") : (r.flag.toBool() ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return out;
}

// ---- Running a sequence ----

struct Failure
{
    int step = -1; // index of the step after which the component and the model parted; -2: no valid case
    QString what;
};

// The component's side of Model::run. Errors pass through to runSteps, which compares them with
// what the model expects.
void perform(Table &t, const Step &s)
{
    switch (s.op) {
    case Op::First: t.first(); break;
    case Op::Last: t.last(); break;
    case Op::Next: t.next(); break;
    case Op::Prior: t.prior(); break;
    case Op::MoveTo: t.moveTo(s.number); break;
    case Op::Append: t.append(); break;
    case Op::Edit: t.edit(); break;
    case Op::SetText: t.setFieldText(s.field, s.text); break;
    case Op::SetBool: t.setFieldBool(t.flagFieldName(), s.on); break;
    case Op::Post: t.post(); break;
    case Op::Delete: t.deleteRecord(); break;
    case Op::SetFilter: t.setFilter(s.text); break;
    case Op::SetFiltered: t.setFiltered(s.on); break;
    case Op::FailNextWrite: t.failNextWrite(s.number); break;
    case Op::DropOnSettle: t.dropPendingOnSettle(); break;
    // The value is of no interest: the read is made for the error it must raise.
    case Op::BadField: (void)t.fieldText(s.text); break;
    // Closing and opening need the file and the component's owner, so runSteps does them itself.
    case Op::Reopen: break;
    }
}

// Where a run went, to tell whether it went through the interesting places.
struct Coverage
{
    int errors = 0;          // steps that had to fail
    int filteredViews = 0;   // steps that ended on a filtered view holding records
    int pendingSteps = 0;    // steps that ended with a record pending
    int mostRecords = 0;
};

// Runs the steps on a fresh empty table file and on the model, comparing after each one.
// Draws each step from generate(model) first when given.
Failure runSteps(const Setup &setup, std::vector<Step> &steps, int count,
                 const std::function<Step(const Model &)> &generate = {}, Coverage *coverage = nullptr)
{
    // Set before the table is made, and from the same setup as the model's locale: the expected
    // texts hold only if both use one decimal separator.
    QLocale::setDefault(localeOf(setup));
    // A new folder for each run makes runs independent, which shrink relies on when it repeats a
    // sequence many times. Declared before the table, it is removed after the table is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.db"));
    Table::createFile(path, setup.flag);
    auto table = std::make_unique<Table>(QStringLiteral("Table1"), path, setup.flag);
    table->open();
    Model model(setup);

    for (int i = 0; i < count; ++i) {
        // The step is drawn from the model as it stands, so the generator can fit it to the
        // current state. The list must be empty at the start, since step i is read back from place
        // i.
        if (generate)
            steps.push_back(generate(model));
        const Step &s = steps[std::size_t(i)];
        // The system sets fields only on a pending record; a cut-down sequence that breaks
        // this is no case.
        if ((s.op == Op::SetText || s.op == Op::SetBool) && !model.pendingState())
            return {-2, QStringLiteral("a field set outside edit and insert state")};
        QString error;
        try {
            if (s.op == Op::Reopen) {
                table->close();
                table->close(); // closing a closed table does nothing
                if (table->isOpen() || table->state() != Table::State::Closed || table->rowCount() != 0
                    || table->currentRow() != -1)
                    return {i, QStringLiteral("the closed table still shows records")};
                // Checked between closing and opening. The model still has its pending record at
                // this point, but the lines come from its stored records, so an unposted change
                // found in the file is a difference.
                const QString stored = firstDifference(storedLines(model), storedLines(path));
                if (!stored.isEmpty())
                    return {i, QStringLiteral("stored records differ, ") + stored};
                if (s.on)
                    table = std::make_unique<Table>(QStringLiteral("Table1"), path, setup.flag);
                table->open();
                model.reopen(s.on);
            } else {
                perform(*table, s);
            }
        } catch (const AppError &e) {
            // Kept rather than reported, as an error may be just what the model expects. It stays
            // empty when the step succeeds.
            error = e.message();
        }
        const Outcome expected = model.apply(s);
        switch (expected.kind) {
        case Outcome::Done:
            if (!error.isEmpty())
                return {i, QStringLiteral("unexpected error [%1]").arg(error)};
            break;
        case Outcome::Fails:
            // A step that should fail but succeeds is caught here as well: its empty error differs
            // from the expected text.
            if (error != expected.text)
                return {i, QStringLiteral("expected error [%1], got [%2]").arg(expected.text, error)};
            break;
        case Outcome::FailsSomehow:
            if (!error.startsWith(QStringLiteral("Table1: ")))
                return {i, QStringLiteral("expected an error of Table1, got [%1]").arg(error)};
            break;
        }
        // Compared after failing steps too, so a refused operation that still changed something is
        // found at once.
        const QString difference = firstDifference(seen(model), seen(*table));
        if (!difference.isEmpty())
            return {i, difference};
        if (coverage) {
            coverage->errors += expected.kind != Outcome::Done;
            // Counts only when the switch is on, the filter has a comparison and some record
            // passes it; a filter that hides everything would check little.
            coverage->filteredViews += model.filtered && !model.prepared.empty() && model.viewSize() > 0;
            coverage->pendingSteps += model.pendingState();
            coverage->mostRecords = std::max(coverage->mostRecords, int(model.records.size()));
        }
    }
    table->close();
    // The reopenings check the file along the way; this covers what was written since the last
    // one.
    const QString stored = firstDifference(storedLines(model), storedLines(path));
    if (!stored.isEmpty())
        return {count - 1, QStringLiteral("stored records differ at the end, ") + stored};
    return {};
}

// ---- Generating steps ----

class Generator
{
public:
    // One random source feeds all choices, so a seed gives the same steps again as long as the
    // draws stay the same. Adding or removing a draw anywhere changes what existing seeds do.
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    Step operator()(const Model &m)
    {
        Step s;
        // While a record is pending, four steps in ten set a field at once, so that records often
        // get several fields before something ends them.
        if (m.pendingState() && chance(40)) {
            setField(m, s);
            return s;
        }
        // The bounds are cumulative percentages: below 20 is a plain move, 20 to 24 a chosen row,
        // 25 to 36 an append, and so on. Widening one band takes from its neighbour.
        const int roll = pick(0, 99);
        if (roll < 20) {
            static const Op moves[] = {Op::First, Op::Last, Op::Next, Op::Prior};
            s.op = moves[pick(0, 3)];
        } else if (roll < 25) {
            s.op = Op::MoveTo;
            // Goes one past the row of a record being inserted, so that rows beyond the end are
            // asked for as well.
            s.number = pick(0, m.viewSize() + 1);
        } else if (roll < 37) {
            s.op = Op::Append;
        } else if (roll < 47) {
            s.op = Op::Edit;
        } else if (roll < 57) {
            s.op = Op::Post;
        } else if (roll < 63) {
            s.op = Op::Delete;
        } else if (roll < 76) {
            s.op = Op::SetFilter;
            s.text = filterText(m);
        } else if (roll < 86) {
            s.op = Op::SetFiltered;
            s.on = chance(60);
        } else if (roll < 88) {
            s.op = Op::Reopen;
            s.on = chance(30);
        } else if (roll < 91) {
            s.op = Op::FailNextWrite;
            // One primary and one extended code, to reach both error texts of Model::write.
            s.number = chance(50) ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        } else if (roll < 94) {
            s.op = Op::DropOnSettle;
        } else if (roll < 95) {
            s.op = Op::BadField;
            // Near misses of real names, and an empty one.
            static const QStringList names{QStringLiteral("Montant"), QStringLiteral("Annees"), QString(), QStringLiteral("Effectu")};
            s.text = names.at(pick(0, int(names.size()) - 1));
        } else {
            // Fields may be set on a pending record only, so otherwise the step becomes an edit.
            // The field and text left in it are not used and not saved.
            setField(m, s);
            if (!m.pendingState())
                s.op = Op::Edit;
        }
        return s;
    }

private:
    // Both bounds are included. All the helpers below draw through here.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    template<typename T>
    const T &any(const QList<T> &list) { return list.at(pick(0, int(list.size()) - 1)); }

    QString digits(int count)
    {
        // Leading zeros are possible, and a count of 0 gives an empty text.
        QString out;
        for (int i = 0; i < count; ++i)
            out += QChar(u'0' + pick(0, 9));
        return out;
    }

    // A number text in one of the forms that reading accepts, for a value near `whole`.
    QString numberForm(int whole, const QString &sep)
    {
        // Most forms keep the value, so that a filter still finds it in another spelling. In
        // French, 2005 can become "2,005E3" or "20050e-1". Two forms change it: a 5 after the
        // separator gives 2005,5, and a minus gives -2005.
        const QString w = QString::number(whole);
        switch (pick(0, 11)) {
        case 0: return QStringLiteral(" ") + w + QStringLiteral("  ");
        case 1: return QStringLiteral("+") + w;
        case 2: return w + sep;
        case 3: return w + sep + QStringLiteral("00");
        case 4: return QStringLiteral("0") + w;
        case 5: return w.left(1) + sep + w.mid(1) + QStringLiteral("E") + QString::number(w.size() - 1);
        case 6: return w + QStringLiteral("0e-1");
        case 7: return w + sep + QStringLiteral("5");
        case 8: return QStringLiteral("-") + w;
        default: return w;
        }
    }

    // Texts that are no number, or a number only under the other separator.
    QString notANumber(const QString &sep)
    {
        // The other locale's separator must be refused: "12.5" is no number in French, nor "12,5"
        // in English.
        const QString other = sep == u"," ? QStringLiteral(".") : QStringLiteral(",");
        static const QStringList texts{QString(), QStringLiteral("douze"), QStringLiteral("12 euros"), QStringLiteral("-"),
                                       QStringLiteral("+"), QStringLiteral("1E"), QStringLiteral("E3"), QStringLiteral("\t5"),
                                       QStringLiteral("5\t"), QStringLiteral("1 000"), QStringLiteral("0x10"),
                                       QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("1e+"), QStringLiteral("२०"),
                                       QStringLiteral("'; DROP TABLE operations; --"), QStringLiteral("20'05")};
        switch (pick(0, 3)) {
        case 0: return QStringLiteral("12") + other + QStringLiteral("5");
        case 1: return QStringLiteral("1") + sep + QStringLiteral("2") + sep + QStringLiteral("3");
        default: return any(texts);
        }
    }

    // A random text of the number's grammar, or near it.
    QString grammarText(const QString &sep)
    {
        // Each part may be missing or empty, so some results are numbers and some are not.
        // readNumber decides which, and the component has to agree.
        QString t;
        t += QString(pick(0, 2), u' ');
        if (chance(30))
            t += chance(50) ? QStringLiteral("-") : QStringLiteral("+");
        t += digits(pick(0, 4));
        if (chance(50))
            t += sep + digits(pick(0, 3));
        if (chance(20))
            t += (chance(50) ? QStringLiteral("E") : QStringLiteral("e")) + (chance(40) ? QStringLiteral("-") : QString())
                + digits(pick(0, 1));
        t += QString(pick(0, 1), u' ');
        return t;
    }

    // A text for a number field: mostly the values the filters look for, in many forms.
    QString numberText(const Model &m, const QString &field)
    {
        const QString sep = m.separator();
        // Draws until the text is either refused or within the range where numberText is right.
        // "1E-5" is drawn again, because fifteen-digit formatting would show it with an exponent.
        for (;;) {
            QString t;
            const int roll = pick(0, 99);
            if (roll < 15)
                t = notANumber(sep);
            else if (roll < 30)
                t = grammarText(sep);
            else if (field == u"Annee")
                t = numberForm(pick(2004, 2006), sep);
            else if (field == u"Mois")
                t = numberForm(pick(1, 3), sep);
            else if (chance(10))
                t = chance(50) ? sep : QStringLiteral("-") + sep;
            else
                t = QString::number(pick(-99999, 99999)) + (chance(70) ? sep + digits(pick(1, 2)) : QString());
            // The point where the number format turns to an exponent form is the
            // implementation's own; keep to the plain form.
            const std::optional<double> v = readNumber(t, sep);
            if (!v || *v == 0 || (std::fabs(*v) >= 1e-4 && std::fabs(*v) < 1e14))
                return t;
        }
    }

    QString label()
    {
        // Chosen to trouble storage and cutting: quotes, a line break, accents made of two code
        // points, right-to-left text and a character outside the basic plane.
        static const QStringList pieces{QStringLiteral("Loyer"), QStringLiteral("Électricité"), QStringLiteral("l'eau"),
                                        QStringLiteral("\"guillemets\""), QStringLiteral(" "), QStringLiteral("💶"),
                                        QStringLiteral("שלום"), QStringLiteral("\u202E"), QStringLiteral("a\u0301"),
                                        QStringLiteral("\n"), QStringLiteral("'; DROP TABLE operations; --")};
        if (chance(5))
            return QString();
        QString t;
        // Now and then many pieces are joined, so that a label can pass the limit of 255
        // characters.
        const int count = chance(8) ? pick(60, 120) : pick(1, 4);
        for (int i = 0; i < count; ++i)
            t += any(pieces);
        return t;
    }

    void setField(const Model &m, Step &s)
    {
        // Out of 100, 18 set the flag, 22 the label and 60 one of the three number fields. The
        // operation is filled in too, so the caller has nothing to add.
        const int roll = pick(0, 99);
        if (roll < 18) {
            s.op = Op::SetBool;
            s.on = chance(50);
            return;
        }
        s.op = Op::SetText;
        if (roll < 40) {
            s.field = QStringLiteral("Operation");
            s.text = label();
            return;
        }
        static const QStringList numbers{QStringLiteral("Annee"), QStringLiteral("Mois"), QStringLiteral("Valeur")};
        s.field = any(numbers);
        s.text = numberText(m, s.field);
    }

    QString quoted(const QString &v)
    {
        // Doubles the quotes inside, the reverse of what Model::parse does: 20'05 becomes
        // '20''05'. A bad constant thus reaches the number check instead of breaking the syntax.
        QString d = v;
        return QLatin1Char('\'') + d.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }

    QString filterText(const Model &m)
    {
        const QString sep = m.separator();
        // Below 31 come the special cases: no text, the present text again, a leading AND, an
        // unknown field, and a missing quote or equals sign. The rest build a filter of the usual
        // shape.
        const int roll = pick(0, 99);
        if (roll < 10)
            return QString();
        if (roll < 20)
            return m.filterText;
        if (roll < 25)
            return QStringLiteral("AND MOIS = ") + quoted(QString::number(pick(1, 3)));
        if (roll < 28)
            return chance(50) ? QStringLiteral("MONTANT = '1'")
                              : (m.flagName() == u"Comptabilise" ? QStringLiteral("EFFECTUE = 'True'")
                                                                  : QStringLiteral("COMPTABILISE = 'True'"));
        if (roll < 31)
            return chance(50) ? QStringLiteral("ANNEE = '2005") : QStringLiteral("ANNEE '2005'");
        const bool lower = chance(15);
        const QString pad = chance(15) ? QStringLiteral("  ") : QString();
        // One constant in ten is no number, so a well-formed filter can still fail on its value.
        const auto value = [&](bool year) {
            if (chance(10))
                return notANumber(sep);
            return numberForm(year ? pick(2004, 2006) : pick(1, 3), sep);
        };
        // Without padding a full text looks like "ANNEE = '2005'AND MOIS = '3'AND COMPTABILISE =
        // 'True'", with no blank after a closing quote; the reading must accept that.
        QString t = (chance(50) ? QStringLiteral(" ") : QString()) + (lower ? QStringLiteral("annee") : QStringLiteral("ANNEE"))
            + pad + QStringLiteral(" = ") + pad + quoted(value(true));
        if (chance(70))
            t += pad + (lower ? QStringLiteral("and mois") : QStringLiteral("AND MOIS")) + QStringLiteral(" = ") + quoted(value(false));
        if (chance(25))
            t += QStringLiteral("AND ") + m.flagName().toUpper() + QStringLiteral(" = ")
                + quoted(chance(50) ? QStringLiteral("True") : QStringLiteral("False"));
        return t + pad;
    }

    std::mt19937_64 m_random;
};

// ---- Failing cases ----

QByteArray caseJson(const Setup &setup, const std::vector<Step> &steps)
{
    // Writes the keys "locale", "flag" and "steps" that replay reads back. The setup is part of
    // the case because the same steps can pass under another separator or flag.
    QJsonArray list;
    for (const Step &s : steps)
        list.append(toJson(s));
    return QJsonDocument(QJsonObject{{QStringLiteral("locale"), setup.english ? QStringLiteral("en") : QStringLiteral("fr")},
                                     {QStringLiteral("flag"), flagNameOf(setup.flag)},
                                     {QStringLiteral("steps"), list}})
        .toJson(QJsonDocument::Indented);
}

// Cuts a failing sequence down, dropping chunks of steps while it still fails.
std::vector<Step> shrink(const Setup &setup, std::vector<Step> steps)
{
    // Counts whole runs. The limit of 400 bounds the time on long sequences, at the price of a
    // result that may not be the shortest.
    int runs = 0;
    // With 8 steps it tries to drop 4 at a time, then 2, then 1. Large chunks first remove most of
    // the sequence in few runs.
    for (std::size_t chunk = std::max<std::size_t>(steps.size() / 2, 1); chunk >= 1 && runs < 400; chunk /= 2) {
        for (std::size_t at = 0; at < steps.size() && runs < 400;) {
            std::vector<Step> trial = steps;
            trial.erase(trial.begin() + std::ptrdiff_t(at), trial.begin() + std::ptrdiff_t(std::min(at + chunk, trial.size())));
            ++runs;
            // Any disagreement keeps the cut, even one other than the first. A trial that sets a
            // field with no record pending returns -2 and is not taken for a failure. After a cut
            // the place stays the same, since the following steps have moved up to it.
            if (!trial.empty() && runSteps(setup, trial, int(trial.size())).step >= 0)
                steps = trial;
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    // Keep only the steps up to the first one that fails.
    const Failure f = runSteps(setup, steps, int(steps.size()));
    // The steps after the failing one were not run, so they add nothing to the case.
    if (f.step >= 0)
        steps.resize(std::size_t(f.step) + 1);
    return steps;
}

Setup setupFor(std::uint64_t seed)
{
    // Seeds 1 to 4 give French with Effectue, French with Comptabilise, French with Effectue, and
    // English with Comptabilise. The four default seeds thus cover both locales and both flags.
    return {seed % 4 == 0, seed % 2 == 0 ? FlagField::Comptabilise : FlagField::Effectue};
}

} // namespace

Q_DECLARE_METATYPE(std::uint64_t)

class tst_model : public QObject
{
    Q_OBJECT

    void report(const Setup &setup, std::vector<Step> steps, const Failure &failure, const QString &origin)
    {
        // The sequence must already fail when it comes here. It is run again after the cutting,
        // because the short one may fail at another step or with another message than the long
        // one.
        std::vector<Step> small = shrink(setup, std::move(steps));
        const Failure again = runSteps(setup, small, int(small.size()));
        // One fixed name, so the next failing seed overwrites it. The case is printed as well,
        // which keeps it when the file is overwritten or cannot be written.
        const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("brelo-model-case.json"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(caseJson(setup, small));
        qWarning("%s parts from the model after step %d: %s", qPrintable(origin), failure.step, qPrintable(failure.what));
        qWarning("cut down to %zu steps, failing with: %s\n%s\nreplay: BRELO_MODEL_REPLAY=%s", small.size(),
                 qPrintable(again.what), caseJson(setup, small).constData(), qPrintable(file));
        // Ends this function only; the caller has to return by itself.
        QFAIL("the table component parts from the model");
    }

private slots:
    void sequences_data()
    {
        QTest::addColumn<std::uint64_t>("seed");
        QTest::addColumn<int>("steps");
        const QByteArray stepsText = qgetenv("BRELO_MODEL_STEPS");
        // Without settings, four seeds of 3000 steps each. A single seed given by name takes
        // precedence over a number of seeds.
        const int steps = stepsText.isEmpty() ? 3000 : stepsText.toInt();
        QList<std::uint64_t> seeds;
        if (!qEnvironmentVariableIsEmpty("BRELO_MODEL_SEED")) {
            seeds << qgetenv("BRELO_MODEL_SEED").toULongLong();
        } else {
            const int count = qEnvironmentVariableIsEmpty("BRELO_MODEL_SEEDS") ? 4 : qEnvironmentVariableIntValue("BRELO_MODEL_SEEDS");
            for (int i = 1; i <= count; ++i)
                seeds << std::uint64_t(i);
        }
        for (std::uint64_t seed : seeds) {
            const Setup setup = setupFor(seed);
            QTest::addRow("seed %llu, %s, %s", qulonglong(seed), setup.english ? "English" : "French",
                          qPrintable(flagNameOf(setup.flag)))
                << seed << steps;
        }
    }
    void sequences()
    {
        // A replay runs one saved case, and random sequences beside it would only hide its result.
        if (!qEnvironmentVariableIsEmpty("BRELO_MODEL_REPLAY"))
            QSKIP("replaying a case instead");
        QFETCH(std::uint64_t, seed);
        QFETCH(int, steps);
        const Setup setup = setupFor(seed);
        Generator generate(seed);
        std::vector<Step> sequence;
        sequence.reserve(std::size_t(steps));
        Coverage coverage;
        // Passed by reference, so the draws go on in this generator and not in a copy. The steps
        // drawn are left in the sequence for the report and the counts below.
        const Failure f = runSteps(setup, sequence, steps, std::ref(generate), &coverage);
        // A step of 0 or more is a disagreement. The steps after it are cut off before the
        // shrinking starts.
        if (f.step >= 0) {
            sequence.resize(std::size_t(f.step) + 1);
            report(setup, sequence, f, QStringLiteral("seed %1: the component").arg(seed));
            return;
        }
        // The run means something only if it went through the interesting places.
        int posts = 0, refused = 0, filters = 0, reopens = 0;
        for (const Step &s : sequence) {
            posts += s.op == Op::Post;
            // Failures armed, not failures met: one may still be waiting at the end, or have been
            // replaced by a later one.
            refused += s.op == Op::FailNextWrite;
            filters += s.op == Op::SetFilter;
            reopens += s.op == Op::Reopen;
        }
        qInfo("seed %llu: %d steps checked (%d posts, %d filter texts, %d failing writes armed, %d reopens; "
              "%d errors expected, %d steps on a filtered view with records, %d with a record pending, "
              "up to %d records)",
              qulonglong(seed), steps, posts, filters, refused, reopens, coverage.errors, coverage.filteredViews,
              coverage.pendingSteps, coverage.mostRecords);
        // A short run may miss some of these by chance, so they are demanded from 500 steps on.
        // Without them a change to the generator could leave the test passing while it checks
        // little.
        if (steps >= 500) {
            QVERIFY(posts > 0 && filters > 0 && refused > 0 && reopens > 0);
            QVERIFY(coverage.errors > 0 && coverage.filteredViews > 0 && coverage.pendingSteps > 0);
        }
    }

    void replay()
    {
        const QString file = qEnvironmentVariable("BRELO_MODEL_REPLAY");
        if (file.isEmpty())
            QSKIP("BRELO_MODEL_REPLAY names no case to replay");
        QFile in(file);
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(file));
        // Runs the steps exactly as saved, with no generator and no shrinking, so a case written
        // by report can be repeated while the component is being changed.
        const QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
        Setup setup;
        // Anything but "en" is taken as French, and any flag but "Effectue" as Comptabilise.
        setup.english = o[QStringLiteral("locale")].toString() == u"en";
        setup.flag = o[QStringLiteral("flag")].toString() == u"Effectue" ? FlagField::Effectue : FlagField::Comptabilise;
        std::vector<Step> steps;
        for (const QJsonValue &v : o[QStringLiteral("steps")].toArray()) {
            const std::optional<Step> s = fromJson(v.toObject());
            // An operation name this program does not know stops the replay, since leaving the
            // step out would run a different case.
            QVERIFY2(s, "unknown step in the case");
            steps.push_back(*s);
        }
        const Failure f = runSteps(setup, steps, int(steps.size()));
        QVERIFY2(f.step < 0, qPrintable(QStringLiteral("after step %1: %2").arg(f.step).arg(f.what)));
    }
};

QTEST_GUILESS_MAIN(tst_model)
#include "tst_model.moc"
