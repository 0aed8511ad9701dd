#include "tableopening.h"

#include "table.h"

#include <system_error>

namespace brelo {

TableOpening::TableOpening(const std::vector<Table *> &tables) : m_jobs(tables.size())
{
    // Every job is in place before the first thread starts: the threads hold their job's
    // address.
    for (std::size_t i = 0; i < tables.size(); ++i)
        m_jobs[i].table = tables[i];
    for (Job &job : m_jobs) {
        try {
            job.thread = std::thread([&job] { run(job); });
        } catch (const std::system_error &) {
            run(job); // no thread to spare: this one opens on the caller's thread
        }
    }
}

TableOpening::~TableOpening()
{
    join();
}

void TableOpening::run(Job &job) noexcept
{
    try {
        job.table->open();
    } catch (...) {
        job.error = std::current_exception();
    }
}

void TableOpening::join() noexcept
{
    for (Job &job : m_jobs) {
        if (job.thread.joinable())
            job.thread.join();
    }
}

void TableOpening::wait()
{
    join();
    for (const Job &job : m_jobs) {
        if (job.error)
            std::rethrow_exception(job.error);
    }
}

} // namespace brelo
