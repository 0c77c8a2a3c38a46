/*
 * Locks of the camera core.
 *
 * CMutex        a recursive mutex: the thread that holds it may lock it again;
 *               every Lock needs its Unlock.
 * MUTEX         the three locks of one camera slot of the public interface,
 *               taken in index order when more than one is held.
 * MutexUnlocker holds one lock of a MUTEX and releases it on every path out
 *               of the scope that created it (or earlier, through Unlock).
 *
 * None of these throws. Failures of the POSIX calls are written to the
 * diagnostic log and otherwise ignored; a CMutex whose set-up failed falls
 * back to a statically initialised recursive mutex, so it still excludes.
 *
 * CMutex also offers lock()/unlock(), so std::lock_guard<CMutex>,
 * std::unique_lock<CMutex> and std::condition_variable_any work with it.
 */
#ifndef EKR_MUTEX_H
#define EKR_MUTEX_H

#include <pthread.h>

class CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock();
    // Locks when that needs no wait (or the caller holds it already); false
    // otherwise, nothing locked.
    bool TryLock();
    void Unlock();

    // Standard lockable names, for the std:: lock helpers.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    pthread_mutex_t mutex;
    pthread_mutexattr_t attr;

private:
    bool bAttrValid = false;
};

enum {
    MUTEX_CONTROL = 0, // control lock (almost every public call)
    MUTEX_IMAGE = 1,   // image-read lock (video and exposure data)
    MUTEX_STOP = 2,    // stop lock (stop video, stop exposure)
    MUTEX_COUNT = 3
};

class MUTEX {
public:
    MUTEX() = default;  // constructs mtx[0], mtx[1], mtx[2] in that order
    ~MUTEX() = default; // and destroys them in the order 2, 1, 0
    MUTEX(const MUTEX&) = delete;
    MUTEX& operator=(const MUTEX&) = delete;

    CMutex mtx[MUTEX_COUNT];
};

class MutexUnlocker {
public:
    // Locks lock iIndex (0..2) of *pMutex. A null pMutex or an index out of
    // range locks nothing and leaves the object released.
    MutexUnlocker(MUTEX* pMutex, int iIndex);
    ~MutexUnlocker();
    MutexUnlocker(const MutexUnlocker&) = delete;
    MutexUnlocker& operator=(const MutexUnlocker&) = delete;

    // Releases the lock when it is still held; a second call does nothing.
    void Unlock();

    MUTEX* pMutex;
    int iIndex;
};

#endif // EKR_MUTEX_H
