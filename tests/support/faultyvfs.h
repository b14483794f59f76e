#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

// A SQLite file system that counts the writes and syncs of every file the
// connections in this process open (database, write-ahead log, journals) and
// can make one of them fail, as a full disk or a failing device would. While
// an object of it lives it is the default file system, so a DatabaseManager
// opened after it uses it without knowing; open connections must be closed
// before it goes.
//
// Only the one call asked for fails (a transient fault): what SQLite does next
// (roll back, recover the log on the next open) runs on the real file system.
class FaultyVfs {
public:
    enum class Call { write, sync };

    FaultyVfs()
    {
        state().real = sqlite3_vfs_find(nullptr);
        state().vfs = *state().real;
        state().vfs.zName = "ferrowisps-faulty";
        state().vfs.szOsFile = int(sizeof(File)) + state().real->szOsFile;
        state().vfs.xOpen = &open;
        disarm();
        sqlite3_vfs_register(&state().vfs, 1);
    }
    ~FaultyVfs()
    {
        sqlite3_vfs_unregister(&state().vfs);
        sqlite3_vfs_register(state().real, 1);
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Counts from zero again; the `n`th call of `kind` (1-based) from now on
    // fails, and only that one.
    void failAt(Call kind, int n)
    {
        resetCounts();
        state().failKind = kind;
        state().failAt = n;
    }
    // Counts from zero again and fails nothing.
    void countOnly()
    {
        resetCounts();
        state().failAt = 0;
    }
    void disarm() { countOnly(); }

    int writes() const { return state().writes; }
    int syncs() const { return state().syncs; }
    // Whether the call asked for came and failed.
    bool faulted() const { return state().faulted; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;   // the real file, kept right after this struct
    };
    struct State {
        sqlite3_vfs vfs{};
        sqlite3_vfs* real = nullptr;
        std::atomic<int> writes = 0;
        std::atomic<int> syncs = 0;
        std::atomic<int> failAt = 0;
        Call failKind = Call::write;
        std::atomic<bool> faulted = false;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void resetCounts()
    {
        state().writes = 0;
        state().syncs = 0;
        state().faulted = false;
    }
    // Counts one call of `kind`; true when it is the one to fail.
    static bool fails(Call kind)
    {
        const int n = (kind == Call::write ? state().writes : state().syncs).fetch_add(1) + 1;
        if (state().failAt == 0 || state().failKind != kind || n != state().failAt)
            return false;
        state().faulted = true;
        return true;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* own = reinterpret_cast<File*>(file);
        own->real = reinterpret_cast<sqlite3_file*>(own + 1);
        own->base.pMethods = nullptr;
        const int opened = state().real->xOpen(state().real, name, own->real, flags, outFlags);
        if (own->real->pMethods != nullptr)
            own->base.pMethods = &methods();
        return opened;
    }

    static const sqlite3_io_methods& methods()
    {
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) {
                const int closed = real(f)->pMethods->xClose(real(f));
                f->pMethods = nullptr;
                return closed;
            },
            [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), data, amount, offset);
            },
            [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
                if (fails(Call::write))
                    return SQLITE_IOERR_WRITE;
                return real(f)->pMethods->xWrite(real(f), data, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) {
                if (fails(Call::sync))
                    return SQLITE_IOERR_FSYNC;
                return real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); },
            [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return real(f)->pMethods->xFetch(real(f), offset, amount, out);
            },
            [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
                return real(f)->pMethods->xUnfetch(real(f), offset, page);
            },
        };
        return m;
    }
};
