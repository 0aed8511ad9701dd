#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace brelo::test {

// What a disk keeps when the machine loses its power: the disk shim's third hook. For every
// file of one folder it keeps what has been synced and what has only been written since,
// and for the folder itself which names have been made durable by a directory sync.
//
// The power goes at a chosen change call (a file created, a write, a truncation, a sync, a
// deletion, a directory sync), counted from arm(); that call and every later one on the
// folder's files fails, as on a machine that stopped. Once every connection to the files is
// closed, restart() puts the folder in the state the disk shows at the next start:
//
//  - a file's synced contents stay; what was written or truncated after its last sync is
//    lost, kept, or kept in part: each 512-byte sector of a write (a truncation as a whole)
//    kept or not, independently, then applied in the order of the calls, so that a sector
//    ends in one of the states it went through. Space a kept write added beyond the end of
//    the file and that no kept sector covers reads as zeros or as garbage;
//  - a name created or deleted since the folder's last directory sync may or may not be
//    there. POSIX makes only a directory fsync durable for a name; ext4 orders its metadata
//    in its journal and commits it on any fsync, so it keeps more than this; other file
//    systems keep less. The unix VFS syncs the directory when it asks openDirectory for it:
//    at the first sync of a journal it created, and on a deletion asked with dirSync. The
//    hook sees those calls, so the model follows what SQLite really asks for.
//
// One write call can also be refused (SQLITE_FULL, as a full disk), before the cut.
class PowerCut
{
public:
    // Keeps the files under folder (absolute) from now on; their present contents and names
    // count as synced.
    void watch(const QString &folder);
    void unwatch();
    bool watching(const char *path) const;

    // The cut at change call number cutAt from now (1 is the next one), the random choices
    // of restart() from seed. refuseAt: the first write at or after that call number is
    // refused with SQLITE_FULL; 0 for none.
    void arm(long cutAt, std::uint64_t seed, long refuseAt = 0);
    void disarm();
    // The power goes now, between two calls.
    void cutNow();
    bool hasCut() const;
    int refusedWrites() const;

    // After a cut, once no connection holds a file of the folder: writes the folder as the
    // disk keeps it and forgets the cut. Returns what the cut kept, for failure messages.
    // Without a cut: disarms and leaves the files as they are.
    QString restart();

    // Calls seen since the last reset, by kind of file.
    struct Counts
    {
        int databaseSyncs = 0;
        int journalSyncs = 0;
        int directorySyncs = 0;
        int databaseWrites = 0;
        int journalWrites = 0;
        int truncations = 0;
        int creations = 0;
        int deletions = 0;
        // The sequence: W S T (write, sync, truncation) of a table file, w s t of a journal,
        // C a file created, D deleted, P the folder synced, X a refused write.
        std::string calls;
    };
    Counts counts() const;
    void resetCounts();

    // Called by the disk shim. The ints are SQLite result codes: SQLITE_OK lets the call
    // through to the real file.
    int opening(const char *path, int flags, bool existed);
    void opened(const char *path, bool existed);
    int writing(const char *path, const void *data, int amount, std::int64_t offset);
    int truncating(const char *path, std::int64_t size);
    int syncing(const char *path);
    int reading(const char *path) const;
    int deleting(const char *path);
    int directorySyncing(const char *path);

private:
    struct Change
    {
        bool truncation;
        std::int64_t offset; // the new size of a truncation
        std::string data;
    };
    struct Inode
    {
        std::string synced;
        std::vector<Change> unsynced;
    };
    // A name of the folder: the file it stands for now, and the one the last directory sync
    // left under it (null: no file). They differ after a creation or a deletion, until the
    // next directory sync.
    struct Name
    {
        std::shared_ptr<Inode> now;
        std::shared_ptr<Inode> onDisk;
    };
    Inode &inode(const char *path);

    // Counts one change call; true when the power goes at it.
    bool powerGoesAt();
    void note(const char *path, char databaseMark);
    void adopt(const std::string &path);

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::map<std::string, Name> m_files;
    bool m_armed = false;
    bool m_cut = false;
    long m_calls = 0;
    long m_cutAt = 0;
    long m_refuseAt = 0;
    int m_refused = 0;
    std::uint64_t m_seed = 0;
    Counts m_counts;
};

} // namespace brelo::test
