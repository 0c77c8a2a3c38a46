/*
 * Locks of the camera core.
 *
 * CMutex        a recursive mutex: the thread that holds it may lock it again;
 *               every Lock needs its Unlock.
 * CSlotMutex    a recursive mutex whose waiters can be sent away: a wait
 *               that is given a condition to give up on ends, without the
 *               lock, as soon as that condition holds and WakeWaiters is
 *               called, however long the holder keeps the lock.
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

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

class CSlotMutex {
public:
    CSlotMutex() = default;
    CSlotMutex(const CSlotMutex&) = delete;
    CSlotMutex& operator=(const CSlotMutex&) = delete;

    // Waits as long as the lock is held by another thread.
    void Lock();
    // Waits for the lock unless giveUp() holds: it is asked before the wait
    // and again at every WakeWaiters, and true sends the caller away
    // unlocked (false returned). The thread that holds the lock takes it
    // again at once, without asking.
    bool LockUnless(const std::function<bool()>& giveUp);
    // Locks when that needs no wait (or the caller holds it already).
    bool TryLock();
    void Unlock();
    // Every waiter asks its giveUp() again now. A condition that became true
    // before this call is seen by every wait, begun or beginning.
    void WakeWaiters();

    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    // With mtx held: takes the lock when it is free or this thread's.
    bool TakeIfFree();

    std::mutex mtx;                 // guards idOwner and uDepth
    std::condition_variable cond;   // the lock was released, or waiters are woken
    std::thread::id idOwner;        // the holder; none when free
    unsigned uDepth = 0;            // the holder's Lock calls not yet unlocked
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

    CSlotMutex mtx[MUTEX_COUNT];

    // Every waiter of the three locks asks its giveUp() again.
    void WakeWaiters();
};

class MutexUnlocker {
public:
    // Locks lock iIndex (0..2) of *pMutex. A null pMutex or an index out of
    // range locks nothing and leaves the object released.
    MutexUnlocker(MUTEX* pMutex, int iIndex);
    // Locks lock iIndex unless giveUp() holds while it waits (see
    // CSlotMutex::LockUnless); Held() tells which.
    MutexUnlocker(MUTEX* pMutex, int iIndex, const std::function<bool()>& giveUp);
    ~MutexUnlocker();
    MutexUnlocker(const MutexUnlocker&) = delete;
    MutexUnlocker& operator=(const MutexUnlocker&) = delete;

    // Releases the lock when it is still held; a second call does nothing.
    void Unlock();
    // Whether the lock is held (taken, and not unlocked yet).
    bool Held() const { return pMutex != nullptr; }

    MUTEX* pMutex;
    int iIndex;
};

#endif // EKR_MUTEX_H
