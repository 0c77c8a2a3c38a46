/*
 * Builds two kinds of recursive lock and the scope guard over them. CMutex hands recursion to
 * pthread and logs set-up and tear-down errors. CSlotMutex keeps its own owner and depth under a
 * std::mutex that is held just for that bookkeeping, not while the slot lock is owned, so waiters
 * sleep on the condition variable and can be woken while the lock is still taken. MutexUnlocker
 * uses its pMutex as the held flag: null means there is nothing to release.
 */
#include "Mutex.h"

#include <string.h>

#include "EKRLog.h"

CMutex::CMutex()
{
    int err = pthread_mutexattr_init(&attr);
    if (err != 0) {
        DbgPrint(-1, "CMutex", "pthread_mutexattr_init fail: %s\n", strerror(err));
    } else {
        bAttrValid = true;
        err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (err != 0) {
            DbgPrint(-1, "CMutex", "pthread_mutexattr_settype fail: %s\n", strerror(err));
        } else {
            err = pthread_mutex_init(&mutex, &attr);
            if (err != 0)
                DbgPrint(-1, "CMutex", "pthread_mutex_init fail: %s\n", strerror(err));
        }
    }
    if (err != 0) {
        // A static initialiser needs no resources and cannot fail: the lock
        // stays recursive and usable.
        pthread_mutex_t fallback = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
        mutex = fallback;
    }
}

CMutex::~CMutex()
{
    int err = pthread_mutex_destroy(&mutex);
    if (err != 0)
        DbgPrint(-1, "~CMutex", "pthread_mutex_destroy fail: %s\n", strerror(err));
    // Destroying an attribute object whose init failed is undefined, hence the flag.
    if (bAttrValid) {
        err = pthread_mutexattr_destroy(&attr);
        if (err != 0)
            DbgPrint(-1, "~CMutex", "pthread_mutexattr_destroy fail: %s\n", strerror(err));
    }
}

void CMutex::Lock()
{
    pthread_mutex_lock(&mutex);
}

bool CMutex::TryLock()
{
    return pthread_mutex_trylock(&mutex) == 0;
}

void CMutex::Unlock()
{
    pthread_mutex_unlock(&mutex);
}

bool CSlotMutex::TakeIfFree()
{
    const std::thread::id self = std::this_thread::get_id();
    // Depth 0 means free. After two Lock calls by one thread uDepth is 2, and other threads are
    // refused until two Unlocks bring it back to 0.
    if (uDepth != 0 && idOwner != self)
        return false;
    idOwner = self;
    uDepth++;
    return true;
}

void CSlotMutex::Lock()
{
    std::unique_lock<std::mutex> guard(mtx);
    cond.wait(guard, [this] { return TakeIfFree(); });
}

bool CSlotMutex::LockUnless(const std::function<bool()>& giveUp)
{
    std::unique_lock<std::mutex> guard(mtx);
    for (;;) {
        // Trying first means a free lock is taken even when giveUp() would already return true.
        // giveUp() runs with mtx held, so it must not call back into this CSlotMutex.
        if (TakeIfFree())
            return true;
        if (giveUp())
            return false;
        cond.wait(guard);
    }
}

bool CSlotMutex::TryLock()
{
    std::lock_guard<std::mutex> guard(mtx);
    return TakeIfFree();
}

void CSlotMutex::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(mtx);
        if (uDepth == 0 || idOwner != std::this_thread::get_id())
            return; // not this thread's: nothing to release
        if (--uDepth != 0)
            return;
        idOwner = std::thread::id();
    }
    // Wakes all, not one: a single woken waiter might give up and leave, and the others would
    // sleep on beside a free lock.
    cond.notify_all();
}

void CSlotMutex::WakeWaiters()
{
    // Taking mtx orders this call after every waiter's look at its
    // condition: one that looked before is in its wait by now.
    { std::lock_guard<std::mutex> guard(mtx); }
    cond.notify_all();
}

void MUTEX::WakeWaiters()
{
    for (CSlotMutex& m : mtx)
        m.WakeWaiters();
}

MutexUnlocker::MutexUnlocker(MUTEX* pMutexIn, int iIndexIn)
    : pMutex(pMutexIn), iIndex(iIndexIn)
{
    if (pMutex && iIndex >= 0 && iIndex < MUTEX_COUNT)
        pMutex->mtx[iIndex].Lock();
    else
        pMutex = nullptr;
}

MutexUnlocker::MutexUnlocker(MUTEX* pMutexIn, int iIndexIn, const std::function<bool()>& giveUp)
    : pMutex(pMutexIn), iIndex(iIndexIn)
{
    // The tests short-circuit, so LockUnless is reached only with a valid pointer and index.
    if (!pMutex || iIndex < 0 || iIndex >= MUTEX_COUNT || !pMutex->mtx[iIndex].LockUnless(giveUp))
        pMutex = nullptr;
}

MutexUnlocker::~MutexUnlocker()
{
    Unlock();
}

void MutexUnlocker::Unlock()
{
    if (pMutex && iIndex >= 0 && iIndex < MUTEX_COUNT) {
        pMutex->mtx[iIndex].Unlock();
        pMutex = nullptr;
    }
}
