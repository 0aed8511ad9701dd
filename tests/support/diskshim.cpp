/*
 * Puts a wrapper in front of SQLite's default VFS, so that tests can count syncs, refuse writes,
 * make a chosen call fail, or let a power cut follow the file traffic. install() makes the wrapper
 * the default; shimOpen() then marks a file with what concerns it, and the read, write, truncate
 * and sync methods consult those marks before calling the real file. The settings and counters are
 * shared through DiskShim::instance(). Since the marks are set at opening, the watched path and
 * the faulty folder must be chosen before the connection opens its files, whereas arm() and
 * refuseWrites also act on files already open.
 */
#include "diskshim.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <unistd.h>

namespace brelo::test {

namespace {

enum class Call { Write, Sync, Truncate };

// What the folder's fault makes of one write call: SQLITE_OK to let it through.
int decide(DiskShim::FolderFault &fault, Call call)
{
    // A full disk refuses writes alone: syncs and truncations pass uncounted, so failAt then
    // numbers the writes.
    if (!fault.armed || (fault.full && call != Call::Write))
        return SQLITE_OK;
    // Calls are numbered from 0. With failAt 2, calls 0 and 1 pass and call 2 is refused; call 3
    // passes again unless stays is set. A negative failAt refuses nothing but still counts, which
    // tells how many calls an operation makes.
    const int index = fault.calls++;
    if (fault.failAt < 0 || index < fault.failAt || (index > fault.failAt && !fault.stays))
        return SQLITE_OK;
    ++fault.refused;
    if (fault.full)
        return SQLITE_FULL;
    switch (call) {
    case Call::Write: return SQLITE_IOERR_WRITE;
    case Call::Sync: return SQLITE_IOERR_FSYNC;
    case Call::Truncate: return SQLITE_IOERR_TRUNCATE;
    }
    return SQLITE_IOERR;
}

struct Vfs
{
    // Null while the wrapper is not installed; install() and remove() both test it.
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs shim{};
    sqlite3_syscall_ptr openDirectory = nullptr; // the unix VFS's own
};

Vfs &vfs()
{
    static Vfs v;
    return v;
}

// The real file's handle follows ours in the block SQLite allocates (szOsFile covers both).
struct ShimFile
{
    // Must stay the first member: SQLite knows the block as a sqlite3_file, and shimFile() casts
    // that pointer back.
    sqlite3_file base;
    bool watchedFile; // the watched table file
    bool inFolder;    // under the faulty folder
    const char *powered; // its name when under the power cut's folder (SQLite keeps it until xClose)
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

ShimFile *shimFile(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f);
}

sqlite3_file *realFile(sqlite3_file *f)
{
    return shimFile(f)->real();
}

int shimClose(sqlite3_file *f)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int shimRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    if (const char *name = shimFile(f)->powered) {
        // SQLITE_OK is 0, so this form returns early on an error code and otherwise goes on to the
        // real file; the write, truncate and sync methods use it too.
        if (const int rc = DiskShim::instance().power.reading(name))
            return rc;
    }
    sqlite3_file *r = realFile(f);
    return r->pMethods->xRead(r, buffer, amount, offset);
}
int shimWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    DiskShim &disk = DiskShim::instance();
    // The checks run in a fixed order, and a refusal ends the call: a write refused here is not
    // numbered by decide() and does not reach the power cut.
    if (shimFile(f)->watchedFile && disk.file.refuseWrites) {
        ++disk.file.refusedWrites;
        return SQLITE_IOERR_WRITE;
    }
    if (shimFile(f)->inFolder) {
        if (const int rc = decide(disk.fault, Call::Write))
            return rc;
    }
    if (const char *name = shimFile(f)->powered) {
        if (const int rc = disk.power.writing(name, buffer, amount, offset))
            return rc;
    }
    sqlite3_file *r = realFile(f);
    return r->pMethods->xWrite(r, buffer, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (shimFile(f)->inFolder) {
        if (const int rc = decide(DiskShim::instance().fault, Call::Truncate))
            return rc;
    }
    if (const char *name = shimFile(f)->powered) {
        if (const int rc = DiskShim::instance().power.truncating(name, size))
            return rc;
    }
    sqlite3_file *r = realFile(f);
    return r->pMethods->xTruncate(r, size);
}
int shimSync(sqlite3_file *f, int flags)
{
    DiskShim &disk = DiskShim::instance();
    // Counted before the faults are consulted, so a sync that is then refused counts as well.
    if (shimFile(f)->watchedFile)
        ++disk.file.syncs;
    if (shimFile(f)->inFolder) {
        if (const int rc = decide(disk.fault, Call::Sync))
            return rc;
    }
    if (const char *name = shimFile(f)->powered) {
        if (const int rc = disk.power.syncing(name))
            return rc;
    }
    sqlite3_file *r = realFile(f);
    return r->pMethods->xSync(r, flags);
}
// From here to shimUnfetch() the calls are forwarded unchanged, except that the real handle
// replaces ours.
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xFileSize(r, size);
}
int shimLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xLock(r, level);
}
int shimUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xUnlock(r, level);
}
int shimCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int shimSectorSize(sqlite3_file *f)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xSectorSize(r);
}
int shimDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xDeviceCharacteristics(r);
}
int shimShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xShmMap(r, region, size, extend, out);
}
int shimShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void shimShmBarrier(sqlite3_file *f)
{
    sqlite3_file *r = realFile(f);
    r->pMethods->xShmBarrier(r);
}
int shimShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int shimFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xFetch(r, offset, amount, out);
}
int shimUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    sqlite3_file *r = realFile(f);
    return r->pMethods->xUnfetch(r, offset, page);
}

// The entries follow the member order of sqlite3_io_methods. Version 3 announces the shared-memory
// and fetch methods, so the real file's methods must offer them as well.
const sqlite3_io_methods shimMethods = {
    3,
    shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock, shimUnlock,
    shimCheckReservedLock, shimFileControl, shimSectorSize, shimDeviceCharacteristics,
    shimShmMap, shimShmLock, shimShmBarrier, shimShmUnmap, shimFetch, shimUnfetch,
};

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    DiskShim &disk = DiskShim::instance();
    sqlite3_vfs *real = vfs().real;
    ShimFile *f = shimFile(file);
    f->watchedFile = false;
    f->inFolder = false;
    f->powered = nullptr;
    f->real()->pMethods = nullptr;
    // SQLite does not close a file whose methods are null, so the early return below leaves
    // nothing to clean up.
    f->base.pMethods = nullptr;
    const bool powered = disk.power.watching(name);
    // Has to be asked before the real open, which may create the file.
    const bool existed = powered && ::access(name, F_OK) == 0;
    if (powered) {
        if (const int rc = disk.power.opening(name, flags, existed))
            return rc;
    }
    const int rc = real->xOpen(real, name, f->real(), flags, outFlags);
    // SQLite closes a file whose methods are set even when the open failed.
    f->base.pMethods = f->real()->pMethods ? &shimMethods : nullptr;
    // SQLite passes a null name for a temporary file; it keeps the cleared marks.
    if (!name)
        return rc;
    if (powered && rc == SQLITE_OK) {
        f->powered = name;
        disk.power.opened(name, existed);
    }
    const QString path = QString::fromUtf8(name);
    // Only the main database file can be the watched one, not its journal. The comparison comes
    // after the open because a canonical path exists only for an existing file.
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && !disk.file.path.isEmpty())
        f->watchedFile = QFileInfo(path).canonicalFilePath() == disk.file.path;
    // The added slash keeps a folder /tmp/a from matching /tmp/ab/x.db. This compares plain text,
    // so the folder must be spelled as in the names SQLite passes.
    f->inFolder = !disk.fault.folder.isEmpty() && path.startsWith(disk.fault.folder + QLatin1Char('/'));
    return rc;
}

int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    sqlite3_vfs *real = vfs().real;
    PowerCut &power = DiskShim::instance().power;
    if (power.watching(name)) {
        if (const int rc = power.deleting(name))
            return rc;
    }
    return real->xDelete(real, name, syncDir);
}

// The unix VFS opens a file's directory only to sync it (after creating a journal, and on a
// deletion asked with dirSync): the power cut sees the directory sync here.
int shimOpenDirectory(const char *fileName, int *fd)
{
    PowerCut &power = DiskShim::instance().power;
    if (power.watching(fileName) && power.directorySyncing(fileName) != SQLITE_OK)
        return SQLITE_CANTOPEN;
    // Calls the saved pointer, since the VFS's own entry now leads back to this function. It is
    // stored as a generic function pointer and must be cast to its real signature first.
    return reinterpret_cast<int (*)(const char *, int *)>(vfs().openDirectory)(fileName, fd);
}

} // namespace

DiskShim &DiskShim::instance()
{
    static DiskShim disk;
    return disk;
}

void DiskShim::install()
{
    Vfs &v = vfs();
    // A second installation would find the wrapper as the default VFS and wrap it in itself.
    if (v.real)
        return;
    v.real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real VFS's other functions and its application data, so what is not
    // replaced below works as before.
    v.shim = *v.real;
    v.shim.pNext = nullptr;
    v.shim.zName = "brelo-disk-shim";
    // Room for both handles in one block: if ShimFile takes 24 bytes and the real handle 120,
    // SQLite allocates 144.
    v.shim.szOsFile = int(sizeof(ShimFile)) + v.real->szOsFile;
    v.shim.xOpen = shimOpen;
    v.shim.xDelete = shimDelete;
    // The system call members exist from version 3 of the VFS structure on.
    if (v.real->iVersion >= 3 && v.real->xGetSystemCall) {
        v.openDirectory = v.real->xGetSystemCall(v.real, "openDirectory");
        if (v.openDirectory)
            v.real->xSetSystemCall(v.real, "openDirectory", reinterpret_cast<sqlite3_syscall_ptr>(shimOpenDirectory));
    }
    // The 1 makes it the default, so connections that name no VFS go through it.
    sqlite3_vfs_register(&v.shim, 1);
}

void DiskShim::remove()
{
    // Connections opened through the wrapper must be closed by now: shimDelete() uses v.real,
    // which is cleared at the end.
    Vfs &v = vfs();
    if (!v.real)
        return;
    sqlite3_vfs_unregister(&v.shim);
    if (v.openDirectory)
        v.real->xSetSystemCall(v.real, "openDirectory", v.openDirectory);
    v.openDirectory = nullptr;
    sqlite3_vfs_register(v.real, 1);
    v.real = nullptr;
}

void DiskShim::WatchedFile::watch(const QString &file)
{
    // The canonical path of a missing file is empty, which shimOpen() takes as no file watched, so
    // the file must exist already.
    path = QFileInfo(file).canonicalFilePath();
    syncs = 0;
    refuseWrites = false;
    refusedWrites = 0;
}

void DiskShim::FolderFault::arm(bool isFull, int at, bool keep)
{
    full = isFull;
    failAt = at;
    stays = keep;
    // Numbering restarts here, so an at of 0 means the next counted call.
    calls = 0;
    refused = 0;
    armed = true;
}

} // namespace brelo::test
