// Prints the results of the benchmark programs (their --benchmark_out JSON files) as one
// table: what is compared, the size, our time, the baseline's, their ratio and the target.
// Runs are named "<benchmark>/<variant>/<size>[/<records>]"; the rows below say which
// variants each compares. A baseline run of size 0 (one that opens no table) stands beside
// every size.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// An amount of 0 that is not in bytes means that no result was stored; main drops such entries
// before printing.
struct Value
{
    double amount = 0; // milliseconds, or bytes when isBytes
    double cv = -1;    // coefficient of variation over the repetitions, when there were some
    bool isBytes = false;
};

// Names a run without its size; main looks it up at the size of the row being printed.
struct Baseline
{
    const char *run;  // "<benchmark>/<variant>"
    const char *name; // shown beside the time when a row has more than one baseline
};

// One comparison, which prints a line for each size our run has, as long as there is a baseline or
// an error to show beside it.
struct Row
{
    const char *label;
    const char *ours; // "<benchmark>/<variant>"
    std::vector<Baseline> baselines; // the fastest of them in this run is the row's baseline
    double target = 0;               // the ratio allowed; 0: reported, no target
    QStringList targetSizes{};       // the sizes the target applies to (empty: every size)
};

// The rows in the order they are printed. A run can serve several of them, and in different roles:
// "save/insert" is the baseline of "save" and of "entry", and stands on our side in the row on
// spacing. Renaming a registered benchmark or variant means changing its string here too, since
// the two are matched as text.
const std::vector<Row> &rows()
{
    static const std::vector<Row> list{
        {"open", "open/ours", {{"open/careful", nullptr}}, 1.3},
        {"open, no check", "open-unchecked/ours", {{"open-unchecked/careful", nullptr}}},
        {"open: with check ÷ without", "open/ours", {{"open-unchecked/ours", nullptr}}},
        {"consultation", "consultation/ours", {{"consultation/sql", nullptr}}, 1.0,
         {QStringLiteral("100000"), QStringLiteral("1000000")}},
        {"consultation, limit", "consultation/ours", {{"consultation/memory", nullptr}}},
        {"save", "save/ours", {{"save/insert", nullptr}}, 1.3},
        {"save, limit", "save/ours", {{"save/insert-wal", nullptr}}},
        {"INSERT: spaced ÷ back to back", "save/insert", {{"save/insert-unspaced", nullptr}}},
        {"entry", "entry/ours", {{"save/insert", nullptr}}},
        {"copy", "copy/ours", {{"copy/insert-select-index", "index"}, {"copy/insert-select-plain", "no index"}}, 2.0,
         {QStringLiteral("100/100000"), QStringLiteral("1000/100000"), QStringLiteral("10000/100000")}},
        {"first paint", "first-paint/ours", {{"first-paint/mainwindow", nullptr}}, 1.15, {QStringLiteral("10000")}},
        {"exit", "exit/ours", {{"exit/mainwindow", nullptr}}},
        {"main window alone", "first-paint/mainwindow", {{"first-paint/minimal", nullptr}}},
        {"memory", "memory/ours", {{"memory/files", nullptr}}, 2.0},
    };
    return list;
}

// Compares one run with itself at two sizes: the amount at to divided by the amount at from.
struct Growth
{
    const char *label;
    const char *run;
    const char *from, *to; // sizes
    double maxFactor;      // 0: reported
};

// The sizes must be spelled as in the run names, "k/records" for copy. The linear check multiplies
// k by ten at a fixed table size and allows a factor of 12, so exact proportionality, 10, passes
// with some room.
const Growth growths[] = {
    {"consultation", "consultation/ours", "100000", "1000000", 3.0},
    {"copy, linear in k", "copy/ours", "1000/100000", "10000/100000", 12.0},
    {"entry", "entry/ours", "100000", "1000000", 0},
    {"copy", "copy/ours", "1000/100000", "1000/1000000", 0},
};

// "4 × 100000", "1 in 100000", "k = 1000 in 100000".
QString sizeText(const QString &run, const QString &size)
{
    // Only the benchmark's name decides the wording: "copy/ours" with "1000/100000" gives "k =
    // 1000 in 100000", and "save/ours" with "100000" gives "1 in 100000".
    const QString benchmark = run.section(QLatin1Char('/'), 0, 0);
    if (benchmark == QLatin1String("copy"))
        return QStringLiteral("k = %1 in %2").arg(size.section(QLatin1Char('/'), 0, 0), size.section(QLatin1Char('/'), 1, 1));
    if (size == QLatin1String("0"))
        return QStringLiteral("no table");
    if (benchmark == QLatin1String("save") || benchmark == QLatin1String("entry"))
        return QStringLiteral("1 in %1").arg(size);
    return QStringLiteral("4 × %1").arg(size);
}

// Fewer decimals as times grow: 0.1234 prints as "0.123 ms", 12.345 with two decimals and 250.4 as
// "250 ms". Bytes are shown in millions, so 2500000 is "2.5 MB". A cv of 0.034 adds "±3 %", and a
// negative one, meaning no repetitions, adds nothing.
QString amountText(const Value &v)
{
    QString text;
    if (v.isBytes)
        text = QStringLiteral("%1 MB").arg(v.amount / 1e6, 0, 'f', 1);
    else if (v.amount >= 100)
        text = QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 0);
    else if (v.amount >= 1)
        text = QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 2);
    else
        text = QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 3);
    if (v.cv >= 0)
        text += QStringLiteral(" ±%1 %").arg(v.cv * 100, 0, 'f', 0);
    return text;
}

// Converts the units Google Benchmark writes: 2500000 ns and 2500 us both give 2.5. Any other unit
// is taken to be milliseconds already.
double toMilliseconds(double time, const QString &unit)
{
    if (unit == QLatin1String("ns"))
        return time / 1e6;
    if (unit == QLatin1String("us"))
        return time / 1e3;
    if (unit == QLatin1String("s"))
        return time * 1e3;
    return time;
}

// Sizes in a readable order: by table size, then by the size itself ("1000/100000" is k
// then records).
bool sizeBefore(const QString &a, const QString &b)
{
    // The table size is the second part when there is one, otherwise the whole text. So
    // "1000/100000" comes before "100/1000000": the smaller table goes first although its k is
    // larger.
    const auto records = [](const QString &s) {
        return s.contains(QLatin1Char('/')) ? s.section(QLatin1Char('/'), 1, 1).toLongLong() : s.toLongLong();
    };
    const auto first = [](const QString &s) { return s.section(QLatin1Char('/'), 0, 0).toLongLong(); };
    if (records(a) != records(b))
        return records(a) < records(b);
    return first(a) < first(b);
}

} // namespace

// Reads every file into results and errors before printing anything, so a run and its baseline can
// come from different programs' files. If two files hold the same run at the same size, the later
// amount replaces the earlier one. An unreadable or malformed file ends the program with status 1
// and no table.
int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: bench-table <results.json>...\n";
        return 2;
    }
    // "<benchmark>/<variant>" -> size -> value.
    QMap<QString, QMap<QString, Value>> results;
    // Keyed by the full "<benchmark>/<variant>/<size>", unlike results, which keeps the size as a
    // second level.
    QMap<QString, QString> errors;
    QStringList late;
    QString machine;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << "\n";
            return 1;
        }
        QJsonParseError parseError{};
        const QJsonObject document = QJsonDocument::fromJson(file.readAll(), &parseError).object();
        if (parseError.error != QJsonParseError::NoError) {
            err << file.fileName() << ": " << parseError.errorString() << " at " << parseError.offset << "\n";
            return 1;
        }
        const QJsonArray runs = document.value(QStringLiteral("benchmarks")).toArray();
        // Only the first file describes the machine; the files are expected to come from the same
        // one.
        if (machine.isEmpty()) {
            const QJsonObject context = document.value(QStringLiteral("context")).toObject();
            machine = QStringLiteral("%1 cores at %2 MHz, %3")
                          .arg(context.value(QStringLiteral("num_cpus")).toInt())
                          .arg(context.value(QStringLiteral("mhz_per_cpu")).toInt())
                          .arg(context.value(QStringLiteral("date")).toString());
        }
        // With repetitions, the median speaks for the run; without, the single run does.
        bool hasMedian = false;
        // Decided once per file: a single median anywhere in it means that the plain runs of that
        // file are left out.
        for (const auto &r : runs)
            if (r.toObject().value(QStringLiteral("aggregate_name")).toString() == QLatin1String("median"))
                hasMedian = true;
        for (const auto &entry : runs) {
            const QJsonObject run = entry.toObject();
            const QString aggregate = run.value(QStringLiteral("aggregate_name")).toString();
            const QStringList parts = run.value(QStringLiteral("run_name")).toString().split(QLatin1Char('/'));
            // Names with fewer than three parts do not follow the naming scheme and cannot be
            // placed in a row.
            if (parts.size() < 3)
                continue;
            const QString key = parts[0] + QLatin1Char('/') + parts[1];
            // Google Benchmark appends its own parts ("iterations:20", "real_time").
            QStringList sizeParts;
            // Only the numeric parts make up the size: "copy/ours/1000/100000/real_time" gives the
            // key "copy/ours" and the size "1000/100000".
            for (const QString &part : parts.mid(2)) {
                bool number = false;
                part.toLongLong(&number);
                if (number)
                    sizeParts << part;
            }
            const QString size = sizeParts.join(QLatin1Char('/'));
            // The cv is a ratio, not a time, so it is stored without unit conversion. For a run
            // measured in bytes it is left out, since real_time would give the spread of the time
            // and not of the bytes.
            if (aggregate == QLatin1String("cv")) {
                if (!run.contains(QStringLiteral("bytes")))
                    results[key][size].cv = run.value(QStringLiteral("real_time")).toDouble();
                continue;
            }
            // With medians, everything else is skipped, means and single repetitions included;
            // without them, only entries that are no aggregate pass.
            if (hasMedian ? aggregate != QLatin1String("median") : !aggregate.isEmpty())
                continue;
            if (run.value(QStringLiteral("error_occurred")).toBool()) {
                errors[key + QLatin1Char('/') + size] = run.value(QStringLiteral("error_message")).toString();
                continue;
            }
            // Takes the entry by reference and sets only the amount, so a cv stored earlier for
            // the same run survives.
            Value &v = results[key][size];
            if (run.contains(QStringLiteral("bytes"))) {
                v.amount = run.value(QStringLiteral("bytes")).toDouble();
                v.isBytes = true;
            } else {
                v.amount = toMilliseconds(run.value(QStringLiteral("real_time")).toDouble(),
                                          run.value(QStringLiteral("time_unit")).toString());
            }
            // on_time is a share of 1: 0.98 is listed as 2.0 % late.
            if (run.contains(QStringLiteral("on_time")) && run.value(QStringLiteral("on_time")).toDouble() < 1)
                late << QStringLiteral("%1/%2 (%3 %)").arg(key, size).arg(100 * (1 - run.value(QStringLiteral("on_time")).toDouble()), 0, 'f', 1);
        }
    }
    // An error leaves no time; a cv without its median is no result.
    for (auto &sizes : results)
        for (auto it = sizes.begin(); it != sizes.end();)
            it = it.value().amount > 0 || it.value().isBytes ? std::next(it) : sizes.erase(it);

    int misses = 0;
    out << "Machine: " << machine << "\n\n";
    out << "| compared | size | ours | baseline | ratio | target |\n";
    out << "|---|---|---|---|---|---|\n";
    for (const Row &row : rows()) {
        const QString oursRun = QLatin1String(row.ours);
        QStringList sizes = results.value(oursRun).keys();
        // Adds the sizes at which our run failed, so that they get a line showing the error. The
        // slash in the prefix keeps "open/ours" from matching a longer variant name, and mid cuts
        // "open/ours/10000" down to "10000".
        for (const auto &[key, message] : errors.toStdMap())
            if (key.startsWith(oursRun + QLatin1Char('/')) && !sizes.contains(key.mid(oursRun.size() + 1)))
                sizes << key.mid(oursRun.size() + 1);
        // The map's keys come in text order, which would put "100000" before "20000".
        std::sort(sizes.begin(), sizes.end(), sizeBefore);
        for (const QString &size : sizes) {
            // Stays empty when our run failed at this size; the line then shows a dash for our
            // time. Testing with value() first avoids creating an empty entry through operator[].
            std::optional<Value> ours;
            if (results.value(oursRun).contains(size))
                ours = results[oursRun][size];
            std::optional<Value> base;
            QString baseName;
            // An error of our own run takes precedence; one from a baseline is used only when
            // there is none yet.
            QString error = errors.value(oursRun + QLatin1Char('/') + size);
            for (const Baseline &b : row.baselines) {
                const QString run = QLatin1String(b.run);
                const QMap<QString, Value> &bySize = results[run];
                // Falls back to the run of size 0, the baseline that opens no table and so serves
                // every size.
                const QString at = bySize.contains(size) ? size : QStringLiteral("0");
                if (errors.contains(run + QLatin1Char('/') + at) && error.isEmpty())
                    error = errors[run + QLatin1Char('/') + at];
                if (!bySize.contains(at))
                    continue;
                // The smallest amount wins. With 12 ms for "index" and 9 ms for "no index", the
                // row compares with 9 ms and names "no index" beside it.
                if (!base || bySize[at].amount < base->amount) {
                    base = bySize[at];
                    baseName = b.name ? QLatin1String(b.name) : QString();
                }
            }
            if (!base && error.isEmpty())
                continue; // a size that this row's baseline is not run at
            QString ratio = QStringLiteral("—");
            // A size outside targetSizes is still printed with its ratio, but as "report":
            // consultation is judged at 100000 and 1000000 only, save at every size.
            const bool targeted = row.target > 0 && (row.targetSizes.isEmpty() || row.targetSizes.contains(size));
            QString target = targeted ? QStringLiteral("≤ %1").arg(row.target) : QStringLiteral("report");
            if (ours && base && base->amount > 0) {
                const double r = ours->amount / base->amount;
                // With a target of 1.3, 13 ms against 10 ms prints "1.30" and is met, while 13.04
                // ms is a miss and prints "1.304". The verdict uses the unrounded ratio.
                ratio = QString::number(r, 'f', 2);
                // A miss that two decimals would round onto the target shows a third.
                if (targeted && r > row.target && ratio.toDouble() <= row.target)
                    ratio = QString::number(r, 'f', 3);
                // The comma expression counts the miss while choosing the text.
                if (targeted)
                    target += r <= row.target ? QStringLiteral(" met") : (++misses, QStringLiteral(" **missed**"));
            }
            // The error takes the place of the verdict in the target column; the amounts that were
            // measured are still shown.
            if (!error.isEmpty())
                target = QStringLiteral("error: ") + error;
            QString baseText = base ? amountText(*base) : QStringLiteral("—");
            if (base && !baseName.isEmpty())
                baseText += QStringLiteral(" (%1)").arg(baseName);
            out << "| " << row.label << " | " << sizeText(oursRun, size) << " | "
                << (ours ? amountText(*ours) : QStringLiteral("—")) << " | " << baseText << " | " << ratio << " | "
                << target << " |\n";
        }
    }

    bool headed = false;
    for (const Growth &g : growths) {
        const QMap<QString, Value> &bySize = results[QLatin1String(g.run)];
        const QString from = QLatin1String(g.from), to = QLatin1String(g.to);
        // Growth needs both sizes, so a run restricted to some sizes leaves these lines out.
        if (!bySize.contains(from) || !bySize.contains(to))
            continue;
        // The heading waits for the first line that can be printed, so there is no empty table
        // when no growth can be computed.
        if (!headed) {
            out << "\n| growth of our time | factor | target |\n|---|---|---|\n";
            headed = true;
        }
        // For example, 20 ms at 100000 and 50 ms at 1000000 give 2.5, within the limit of 3 for
        // consultation. As with the ratios, the unrounded factor is judged and two decimals are
        // shown.
        const double factor = bySize[to].amount / bySize[from].amount;
        QString target = QStringLiteral("report");
        if (g.maxFactor > 0) {
            const bool met = factor <= g.maxFactor;
            misses += met ? 0 : 1;
            target = QStringLiteral("≤ %1× %2").arg(g.maxFactor).arg(met ? QStringLiteral("met") : QStringLiteral("**missed**"));
        }
        out << "| " << g.label << ": " << sizeText(QLatin1String(g.run), from) << " → "
            << sizeText(QLatin1String(g.run), to) << " | " << QString::number(factor, 'f', 2) << "× | " << target << " |\n";
    }
    out << "\n±: the spread (coefficient of variation) of the repetitions.\n";
    if (!late.isEmpty())
        out << "Commits that started later than their spacing (share of the commits of the run): "
            << late.join(QStringLiteral(", ")) << "\n";
    out << "\n" << (misses ? QStringLiteral("%1 target(s) missed.").arg(misses) : QStringLiteral("Every target met.")) << "\n";
    // Missed targets are told in the text only; the exit status is 0 with or without them.
    return 0;
}
