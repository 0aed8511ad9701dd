#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace brelo {
class Table;
}

namespace brelo::test {

// A stream of saves, rewrites, deletes and month-to-month copies on open tables, as a user
// makes them, for the durability tests (the crash writer, the power cut test). Each operation
// is announced through say before the write that makes it, and reported right after the table
// component returned from it, one line each:
//
//     begin insert <t> <record>          done insert <t> <N>
//     begin settle <t> <record>          done settle <t> <N>      (stored by a move's settling)
//     begin rewrite <t> <N> <record>     done rewrite <t> <N>
//     begin delete <t> <N>               done delete <t> <N>
//     begin copy <t> <source year> <source month> <destination year> <destination month> <k>
//                                        done copy <t> <N of each copy, in the order added>
//
// <t> is the table's place in the list given, from 1; <record> is five fields separated by
// blanks: the label as hexadecimal UTF-8, the year, the month and the amount with 17
// significant digits, the flag as 1 or 0, each "-" when empty. An error of the table
// component leaves step() with the operation announced and not reported.
class OperationMix
{
public:
    OperationMix(std::vector<Table *> tables, std::uint64_t seed, std::function<void(const QString &)> say);

    void step();

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    QString randomLabel();
    void setFields(Table &t, bool all);
    void insert(Table &t, const QString &tag, bool bySettling);
    void rewrite(Table &t, const QString &tag);
    void remove(Table &t, const QString &tag);
    bool copy(Table &t, const QString &tag);

    std::mt19937_64 m_random;
    std::vector<Table *> m_tables;
    std::function<void(const QString &)> m_say;
};

} // namespace brelo::test
