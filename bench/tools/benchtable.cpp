// Prints the results of the benchmark programs (their --benchmark_out JSON files) as one
// table: benchmark, size, our time, the baseline's, their ratio and the target. Pairs are
// found by name: "<benchmark>/ours/<size>" beside "<benchmark>/baseline/<size>".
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

namespace {

struct Value
{
    double amount = 0; // milliseconds, or bytes when isBytes
    bool isBytes = false;
};

struct Target
{
    const char *benchmark;
    double maxRatio;     // the ratio that the target allows
    long long fromSize;  // it applies from this size on (0: every size)
    long long onlySize;  // or only at this size (0: no restriction)
};

const Target targets[] = {
    {"open", 1.3, 0, 0},
    {"consultation", 1.0, 100000, 0},
    {"save", 1.2, 0, 0},
    {"copy", 2.0, 100, 0},
    {"startup", 1.5, 0, 10000},
    {"memory", 2.0, 0, 0},
};

std::optional<double> targetFor(const QString &benchmark, long long size)
{
    for (const Target &t : targets) {
        if (benchmark != QLatin1String(t.benchmark))
            continue;
        if (t.onlySize && size != t.onlySize)
            return std::nullopt;
        if (size < t.fromSize)
            return std::nullopt;
        return t.maxRatio;
    }
    return std::nullopt;
}

QString sizeText(const QString &benchmark, long long size)
{
    if (benchmark == QLatin1String("copy"))
        return QStringLiteral("k = %1").arg(size);
    if (benchmark == QLatin1String("startup") || benchmark == QLatin1String("shown") || benchmark == QLatin1String("memory"))
        return QStringLiteral("4 × %1").arg(size);
    if (benchmark == QLatin1String("save") || benchmark == QLatin1String("entry"))
        return QStringLiteral("1 in %1").arg(size);
    return QStringLiteral("4 × %1").arg(size);
}

QString amountText(const Value &v)
{
    if (v.isBytes)
        return QStringLiteral("%1 MB").arg(v.amount / 1e6, 0, 'f', 1);
    if (v.amount >= 100)
        return QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 0);
    if (v.amount >= 1)
        return QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 2);
    return QStringLiteral("%1 ms").arg(v.amount, 0, 'f', 3);
}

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

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: bench-table <results.json>...\n";
        return 2;
    }
    // key "benchmark/size" -> side -> value, in the order of first appearance.
    QStringList order;
    QMap<QString, QMap<QString, Value>> results;
    QMap<QString, QString> errors;
    QString machine;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << "\n";
            return 1;
        }
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray runs = document.value(QStringLiteral("benchmarks")).toArray();
        if (machine.isEmpty()) {
            const QJsonObject context = document.value(QStringLiteral("context")).toObject();
            machine = QStringLiteral("%1 cores at %2 MHz, %3")
                          .arg(context.value(QStringLiteral("num_cpus")).toInt())
                          .arg(context.value(QStringLiteral("mhz_per_cpu")).toInt())
                          .arg(context.value(QStringLiteral("date")).toString());
        }
        // With repetitions, the median speaks for the run; without, the single run does.
        bool hasMedian = false;
        for (const auto &r : runs)
            if (r.toObject().value(QStringLiteral("aggregate_name")).toString() == QLatin1String("median"))
                hasMedian = true;
        for (const auto &entry : runs) {
            const QJsonObject run = entry.toObject();
            const QString aggregate = run.value(QStringLiteral("aggregate_name")).toString();
            if (hasMedian ? aggregate != QLatin1String("median") : !aggregate.isEmpty())
                continue;
            const QStringList parts = run.value(QStringLiteral("run_name")).toString().split(QLatin1Char('/'));
            if (parts.size() < 3)
                continue;
            const QString key = parts[0] + QLatin1Char('/') + parts[2];
            if (!order.contains(key))
                order.append(key);
            if (run.value(QStringLiteral("error_occurred")).toBool()) {
                errors[key] = run.value(QStringLiteral("error_message")).toString();
                continue;
            }
            Value v;
            if (run.contains(QStringLiteral("bytes"))) {
                v.amount = run.value(QStringLiteral("bytes")).toDouble();
                v.isBytes = true;
            } else {
                v.amount = toMilliseconds(run.value(QStringLiteral("real_time")).toDouble(),
                                          run.value(QStringLiteral("time_unit")).toString());
            }
            results[key][parts[1]] = v;
        }
    }

    // A fixed order, whatever order the runs came in (repetitions may be interleaved).
    const QStringList benchmarkOrder{QStringLiteral("open"), QStringLiteral("consultation"), QStringLiteral("save"),
                                     QStringLiteral("entry"), QStringLiteral("copy"), QStringLiteral("startup"), QStringLiteral("shown"),
                                     QStringLiteral("memory")};
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
        const auto rank = [&](const QString &key) {
            const qsizetype i = benchmarkOrder.indexOf(key.section(QLatin1Char('/'), 0, 0));
            return i < 0 ? benchmarkOrder.size() : i;
        };
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return a.section(QLatin1Char('/'), 1, 1).toLongLong() < b.section(QLatin1Char('/'), 1, 1).toLongLong();
    });

    int misses = 0;
    out << "Machine: " << machine << "\n\n";
    out << "| benchmark | size | ours | baseline | ratio | target |\n";
    out << "|---|---|---|---|---|---|\n";
    for (const QString &key : order) {
        const QString benchmark = key.section(QLatin1Char('/'), 0, 0);
        const long long size = key.section(QLatin1Char('/'), 1, 1).toLongLong();
        const auto &sides = results.value(key);
        QString ours = sides.contains(QStringLiteral("ours")) ? amountText(sides[QStringLiteral("ours")]) : QStringLiteral("—");
        QString base = sides.contains(QStringLiteral("baseline")) ? amountText(sides[QStringLiteral("baseline")]) : QStringLiteral("—");
        QString ratio = QStringLiteral("—");
        QString target = QStringLiteral("report");
        const std::optional<double> limit = targetFor(benchmark, size);
        if (limit)
            target = QStringLiteral("≤ %1").arg(*limit, 0, 'f', 1);
        if (sides.contains(QStringLiteral("ours")) && sides.contains(QStringLiteral("baseline"))
            && sides[QStringLiteral("baseline")].amount > 0) {
            const double r = sides[QStringLiteral("ours")].amount / sides[QStringLiteral("baseline")].amount;
            ratio = QStringLiteral("%1").arg(r, 0, 'f', 2);
            if (limit)
                target += r <= *limit ? QStringLiteral(" met") : (++misses, QStringLiteral(" **missed**"));
        }
        if (errors.contains(key))
            target = QStringLiteral("error: ") + errors[key];
        out << "| " << benchmark << " | " << sizeText(benchmark, size) << " | " << ours << " | " << base
            << " | " << ratio << " | " << target << " |\n";
    }

    // Growth targets: how our time scales with the data.
    struct Growth { const char *benchmark; long long from, to; double maxFactor; };
    const Growth growths[] = {{"consultation", 100000, 1000000, 3.0}, {"copy", 1000, 10000, 12.0}};
    bool headed = false;
    for (const Growth &g : growths) {
        const QString a = QLatin1String(g.benchmark) + QLatin1Char('/') + QString::number(g.from);
        const QString b = QLatin1String(g.benchmark) + QLatin1Char('/') + QString::number(g.to);
        if (!results.value(a).contains(QStringLiteral("ours")) || !results.value(b).contains(QStringLiteral("ours")))
            continue;
        if (!headed) {
            out << "\n| growth of our time | factor | target |\n|---|---|---|\n";
            headed = true;
        }
        const double factor = results[b][QStringLiteral("ours")].amount / results[a][QStringLiteral("ours")].amount;
        const bool met = factor <= g.maxFactor;
        misses += met ? 0 : 1;
        out << "| " << g.benchmark << " " << sizeText(QLatin1String(g.benchmark), g.from) << " → "
            << sizeText(QLatin1String(g.benchmark), g.to) << " | " << QString::number(factor, 'f', 2) << "× | ≤ "
            << g.maxFactor << "× " << (met ? "met" : "**missed**") << " |\n";
    }
    out << "\n" << (misses ? QStringLiteral("%1 target(s) missed.").arg(misses) : QStringLiteral("Every target met.")) << "\n";
    return 0;
}
