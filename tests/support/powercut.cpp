/*
 * Models a disk that loses power, for the files of one folder. Each name leads to the file seen
 * now and the file the disk would show, and each file has its synced contents plus a list of
 * changes not yet synced. Syncs move changes to the synced side, and directory syncs do the same
 * for names. Once the power is cut, calls fail with SQLite error codes until restart() draws what
 * survived and writes it to the real files. Public methods that touch this state take m_mutex, and
 * the private helpers they call rely on it being held.
 */
#include "powercut.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brelo::test {

namespace {

// restart() keeps or loses a write in pieces of at most this many bytes, each as a whole.
constexpr std::int64_t kSector = 512;

bool isJournal(const std::string &path)
{
    static const std::string ending = "-journal";
    return path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
}

// A file that cannot be opened reads as empty.
std::string readAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void apply(std::string &contents, const std::string &data, std::int64_t offset, char fill, std::mt19937_64 *garbage)
{
    const auto end = std::size_t(offset) + data.size();
    // A write past the end leaves a gap. With 512 bytes present and data at 1024, bytes 512 to
    // 1023 get the fill character, or random bytes when a generator is passed.
    if (contents.size() < std::size_t(offset)) {
        const std::size_t from = contents.size();
        contents.resize(std::size_t(offset), fill);
        if (garbage) {
            for (std::size_t i = from; i < contents.size(); ++i)
                contents[i] = char((*garbage)() & 0xff);
        }
    }
    if (contents.size() < end)
        contents.resize(end);
    std::copy(data.begin(), data.end(), contents.begin() + std::ptrdiff_t(offset));
}

} // namespace

void PowerCut::watch(const QString &folder)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Made absolute because watching() compares paths as plain text.
    m_folder = QDir(folder).absolutePath().toStdString();
    m_files.clear();
    m_armed = m_cut = false;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        adopt(dir.absoluteFilePath(name).toStdString());
}

void PowerCut::unwatch()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folder.clear();
    m_files.clear();
    m_armed = m_cut = false;
}

bool PowerCut::watching(const char *path) const
{
    if (m_folder.empty() || !path)
        return false;
    const std::size_t n = m_folder.size();
    // The slash keeps a folder "/tmp/a" from matching "/tmp/ab/x". When the first n characters
    // agree, path[n] is at worst the terminating zero.
    return std::strncmp(path, m_folder.c_str(), n) == 0 && path[n] == '/';
}

void PowerCut::adopt(const std::string &path)
{
    const auto file = std::make_shared<Inode>();
    file->synced = readAll(path);
    // Both sides share one file, so the name counts as already on the disk.
    m_files[path] = Name{file, file};
}

PowerCut::Inode &PowerCut::inode(const char *path)
{
    const auto it = m_files.find(path);
    if (it == m_files.end() || !it->second.now)
        qFatal("power cut model: %s is written and was never opened", path);
    return *it->second.now;
}

// Calls are counted from 1 after this: cutAt 3 cuts at the third counted call. A cutAt of 0 is
// never reached, and a refuseAt of 0 refuses nothing. The seed is kept for restart(), and the
// counts are not reset.
void PowerCut::arm(long cutAt, std::uint64_t seed, long refuseAt)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    m_cut = false;
    m_calls = 0;
    m_cutAt = cutAt;
    m_refuseAt = refuseAt;
    m_refused = 0;
    m_seed = seed;
}

void PowerCut::disarm()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Stops the counting only; a cut that has happened stays in force until restart(), watch(),
    // unwatch() or arm().
    m_armed = false;
}

void PowerCut::cutNow()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = m_cut = true;
}

bool PowerCut::hasCut() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cut;
}

int PowerCut::refusedWrites() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_refused;
}

PowerCut::Counts PowerCut::counts() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

void PowerCut::resetCounts()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_counts = Counts();
}

// Counts one call and tells whether the power is gone. Each operation must ask only once, or the
// position of the cut shifts.
bool PowerCut::powerGoesAt()
{
    if (!m_armed)
        return false;
    if (++m_calls == m_cutAt)
        m_cut = true;
    return m_cut;
}

void PowerCut::note(const char *path, char databaseMark)
{
    const bool journal = isJournal(path);
    // Journal calls are noted in lower case: a write is 'W' on the database and 'w' on its
    // journal.
    m_counts.calls += journal ? char(databaseMark - 'A' + 'a') : databaseMark;
}

int PowerCut::opening(const char *, int flags, bool existed)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cut)
        return SQLITE_CANTOPEN;
    // Opening a file that exists changes nothing on the disk, so only a creation counts as a call
    // where the power can go.
    if (existed || !(flags & SQLITE_OPEN_CREATE))
        return SQLITE_OK;
    return powerGoesAt() ? SQLITE_CANTOPEN : SQLITE_OK;
}

void PowerCut::opened(const char *path, bool existed)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_files.find(path);
    if (existed) {
        if (it == m_files.end() || !it->second.now)
            adopt(path); // made behind the disk's back: taken as synced
        return;
    }
    // A name deleted and created again before a directory sync keeps the old file on the
    // disk's side until then.
    m_files[path].now = std::make_shared<Inode>();
    ++m_counts.creations;
    m_counts.calls += 'C';
}

int PowerCut::writing(const char *path, const void *data, int amount, std::int64_t offset)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cut)
        return SQLITE_IOERR_WRITE;
    // The refusal comes before the cut: a write that would be the cut's call is cut.
    if (m_armed && m_refuseAt > 0 && m_calls + 1 >= m_refuseAt && m_calls + 1 < m_cutAt) {
        ++m_calls;
        m_refuseAt = 0;
        ++m_refused;
        m_counts.calls += 'X';
        return SQLITE_FULL;
    }
    // A refused write never gets here, so none of its bytes can turn up after a restart.
    Inode &f = inode(path);
    // The write that the power stops may reach the disk in part, like the ones before it.
    f.unsynced.push_back(Change{false, offset, std::string(static_cast<const char *>(data), std::size_t(amount))});
    if (powerGoesAt())
        return SQLITE_IOERR_WRITE;
    ++(isJournal(path) ? m_counts.journalWrites : m_counts.databaseWrites);
    note(path, 'W');
    return SQLITE_OK;
}

int PowerCut::truncating(const char *path, std::int64_t size)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cut)
        return SQLITE_IOERR_TRUNCATE;
    // Unlike a write, a truncation the power stops is not queued, so it has no chance of reaching
    // the disk.
    if (powerGoesAt())
        return SQLITE_IOERR_TRUNCATE;
    inode(path).unsynced.push_back(Change{true, size, {}});
    ++m_counts.truncations;
    note(path, 'T');
    return SQLITE_OK;
}

int PowerCut::syncing(const char *path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A sync that is stopped moves nothing: its changes stay unsynced and restart() draws their
    // fate.
    if (m_cut || powerGoesAt())
        return SQLITE_IOERR_FSYNC;
    Inode &f = inode(path);
    // Changes are replayed in the order made, since a later write may cover an earlier one or
    // follow a truncation.
    for (const Change &c : f.unsynced) {
        if (c.truncation)
            f.synced.resize(std::size_t(c.offset));
        else
            apply(f.synced, c.data, c.offset, '\0', nullptr);
    }
    f.unsynced.clear();
    ++(isJournal(path) ? m_counts.journalSyncs : m_counts.databaseSyncs);
    note(path, 'S');
    return SQLITE_OK;
}

int PowerCut::reading(const char *) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cut ? SQLITE_IOERR_READ : SQLITE_OK;
}

int PowerCut::deleting(const char *path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cut || powerGoesAt())
        return SQLITE_IOERR_DELETE;
    const auto it = m_files.find(path);
    if (it != m_files.end()) {
        // The disk's side keeps the old file until a directory sync, so a restart can bring it
        // back. A name that never reached the disk is forgotten at once.
        it->second.now.reset();
        if (!it->second.onDisk)
            m_files.erase(it);
    }
    ++m_counts.deletions;
    m_counts.calls += 'D';
    return SQLITE_OK;
}

int PowerCut::directorySyncing(const char *)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cut || powerGoesAt())
        return SQLITE_CANTOPEN;
    // Settles names only: the contents of the files keep their unsynced changes. Names deleted
    // since the last directory sync are dropped here.
    for (auto it = m_files.begin(); it != m_files.end();) {
        it->second.onDisk = it->second.now;
        it = it->second.now ? std::next(it) : m_files.erase(it);
    }
    ++m_counts.directorySyncs;
    m_counts.calls += 'P';
    return SQLITE_OK;
}

QString PowerCut::restart()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
    if (!m_cut)
        return {};
    m_cut = false;
    // A fresh generator from the armed seed makes the outcome repeatable for the same calls.
    std::mt19937_64 random(m_seed);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    QStringList kept;
    for (auto it = m_files.begin(); it != m_files.end();) {
        const std::string &path = it->first;
        const QString name = QString::fromStdString(path.substr(m_folder.size() + 1));
        Name &entry = it->second;
        // A name whose last creation or deletion no directory sync followed shows either file.
        const bool newer = entry.now == entry.onDisk || pick(0, 1) == 1;
        const std::shared_ptr<Inode> shown = newer ? entry.now : entry.onDisk;
        if (entry.now != entry.onDisk) {
            kept << QStringLiteral("%1 %2").arg(name, !shown ? QStringLiteral("gone")
                                                      : newer ? QStringLiteral("new")
                                                              : QStringLiteral("back as before"));
        }
        if (!shown) {
            QFile::remove(QString::fromStdString(path));
            it = m_files.erase(it);
            continue;
        }
        const Inode &f = *shown;
        // How much of what was not synced reaches the disk: nothing, all, or a part.
        const int how = f.unsynced.empty() ? 0 : pick(0, 99);
        // Of 100 draws, 25 lose everything unsynced, 15 keep it all, and 60 keep each piece with a
        // chance of 1 to 99 percent.
        const int percent = how < 25 ? 0 : how < 40 ? 100 : pick(1, 99);
        const bool garbage = pick(0, 1) == 1;
        std::string contents = f.synced;
        int sectors = 0;
        int sectorsKept = 0;
        for (const Change &c : f.unsynced) {
            if (c.truncation) {
                if (pick(0, 99) < percent)
                    contents.resize(std::size_t(c.offset));
                continue;
            }
            std::int64_t at = c.offset;
            const std::int64_t end = c.offset + std::int64_t(c.data.size());
            while (at < end) {
                // Pieces end at sector boundaries: 1000 bytes written at 700 split into 700 to
                // 1024, 1024 to 1536 and 1536 to 1700.
                const std::int64_t next = std::min(end, (at / kSector + 1) * kSector);
                ++sectors;
                if (pick(0, 99) < percent) {
                    ++sectorsKept;
                    // If earlier pieces were lost, this one may land past the end, and the gap
                    // then reads as zeros or garbage.
                    apply(contents, c.data.substr(std::size_t(at - c.offset), std::size_t(next - at)), at, '\0',
                          garbage ? &random : nullptr);
                }
                at = next;
            }
        }
        if (!f.unsynced.empty())
            kept << QStringLiteral("%1 %2/%3 sectors").arg(name).arg(sectorsKept).arg(sectors);
        // The real file is replaced by the drawn contents, whatever it held before.
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(contents.data(), qint64(contents.size())) != qint64(contents.size()))
            qFatal("power cut model: cannot write %s", path.c_str());
        const auto after = std::make_shared<Inode>();
        after->synced = std::move(contents);
        // What survived is now the synced state on both sides, so the model can go on to another
        // cut.
        entry = Name{after, after};
        ++it;
    }
    return kept.join(QStringLiteral(", "));
}

} // namespace brelo::test
