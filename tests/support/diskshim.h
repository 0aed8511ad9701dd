#pragma once

#include "powercut.h"

#include <QString>

namespace brelo::test {

// A disk under SQLite that tests can watch and make fail: a pass-through VFS over the
// default one, made the default itself by install(). Three independent hooks, each idle
// until given a file or a folder:
//
//  - one table file (its main database file only): its syncs counted, one per commit with
//    synchronous=FULL, and its writes refused on demand. In rollback-journal mode SQLite
//    writes that file only when a transaction commits, so a refusal strikes the commit;
//  - one folder (table files and their journals): write calls (xWrite, xSync, xTruncate)
//    counted from the moment it is armed; the call numbered failAt fails, as a failing or
//    full disk makes it fail, and so do the following ones while the fault stays. A full
//    disk fails writes only;
//  - one folder whose power can go: see PowerCut.
//
//     DiskShim &disk = DiskShim::instance();
//     disk.install();
//     disk.file.watch(app.path(QStringLiteral("entreesregul.db")));
//     disk.file.refuseWrites = true;      // the next commit fails
class DiskShim
{
public:
    static DiskShim &instance();

    // Puts the shim under SQLite as its default VFS; again is harmless.
    void install();
    // Gives SQLite its own default VFS back.
    void remove();

    struct WatchedFile
    {
        QString path; // canonical; empty: no file watched
        int syncs = 0;
        bool refuseWrites = false; // SQLITE_IOERR_WRITE on every write
        int refusedWrites = 0;

        // Watches this file from now on, every count back to zero.
        void watch(const QString &file);
    } file;

    struct FolderFault
    {
        QString folder; // absolute; files under it are watched
        bool armed = false;
        bool full = false;  // SQLITE_FULL on writes; otherwise I/O errors on writes, syncs, truncations
        bool stays = false; // every call after the first refused one is refused too
        int failAt = -1;    // -1: count only
        int calls = 0;
        int refused = 0;

        void arm(bool isFull, int at, bool keep);
        void disarm() { armed = false; }
    } fault;

    PowerCut power;

private:
    DiskShim() = default;
};

} // namespace brelo::test
