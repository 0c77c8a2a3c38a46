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

MutexUnlocker::MutexUnlocker(MUTEX* pMutexIn, int iIndexIn)
    : pMutex(pMutexIn), iIndex(iIndexIn)
{
    if (pMutex && iIndex >= 0 && iIndex < MUTEX_COUNT)
        pMutex->mtx[iIndex].Lock();
    else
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
