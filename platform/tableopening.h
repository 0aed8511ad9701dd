#pragma once

#include <exception>
#include <thread>
#include <vector>

namespace brelo {

class Table;

// Opens tables side by side, each on a thread of its own, while the caller goes on with
// other work. Opening a table is mostly SQLite reading its file and the records being
// copied into memory, each table on its own connection, so four tables open in about the
// time of the largest one.
//
// Until wait() has returned, nobody else may touch a table being opened, and nothing may be
// connected to its signals: they are emitted on the opening thread.
class TableOpening
{
public:
    explicit TableOpening(const std::vector<Table *> &tables);
    // Waits for the tables still being opened; their errors are dropped.
    ~TableOpening();
    TableOpening(const TableOpening &) = delete;
    TableOpening &operator=(const TableOpening &) = delete;

    // Returns once every table is open, or raises the error of the first table, in the
    // order given, that could not be opened (the others are open, or failed too).
    void wait();

private:
    struct Job
    {
        Table *table = nullptr;
        std::exception_ptr error;
        std::thread thread;
    };
    static void run(Job &job) noexcept;
    void join() noexcept;

    std::vector<Job> m_jobs;
};

} // namespace brelo
