#include "ThreadCtrl.h"

#include <string.h>

#include <mutex>

#include "EKRLog.h"

ThreadCtrl::ThreadCtrl() : ThreadCtrl(nullptr) {}

ThreadCtrl::ThreadCtrl(ThreadFunc pFunc)
    : hThread(), pThreadFunc(pFunc), bStopping(false), bJoinable(false), bRun(false), bAlive(false),
      pArg(nullptr)
{
}

ThreadCtrl::~ThreadCtrl()
{
    // Owners stop their threads first; this only keeps a forgotten thread
    // from running on in freed memory.
    Stop();
}

bool ThreadCtrl::InitFuncPt(ThreadFunc pFunc)
{
    std::lock_guard<CMutex> lock(mutex);
    if (bRun || bAlive || bStopping)
        return false;
    pThreadFunc = pFunc;
    return true;
}

bool ThreadCtrl::Start(void* pArgIn)
{
    std::lock_guard<CMutex> lock(mutex);
    if (bRun || bAlive || bStopping || bJoinable) {
        DbgPrint(-1, "Start", "thread is already running\n");
        return false;
    }
    if (!pThreadFunc) {
        DbgPrint(-1, "Start", "pointer is not assigned\n");
        return false;
    }
    bRun = true;
    bStopping = false;
    pArg = pArgIn;
    int err = pthread_create(&hThread, nullptr, MyThr, this);
    if (err != 0) {
        DbgPrint(-1, "Start", "pthread_create fail: %s\n", strerror(err));
        bRun = false;
        return false;
    }
    bJoinable = true;
    return true;
}

void* ThreadCtrl::MyThr(void* pSelf)
{
    ThreadCtrl* p = static_cast<ThreadCtrl*>(pSelf);
    p->bAlive = true;
    p->pThreadFunc(&p->bRun, p->pArg);

    std::lock_guard<CMutex> lock(p->mutex);
    p->bRun = false;
    p->bAlive = false;
    if (!p->bStopping) {
        // Nobody will join this thread.
        p->bJoinable = false;
        int err = pthread_detach(pthread_self());
        if (err != 0)
            DbgPrint(-1, "MyThr", "pthread_detach fail: %s\n", strerror(err));
    }
    return nullptr;
}

void ThreadCtrl::RequestStop()
{
    std::lock_guard<CMutex> lock(mutex);
    if (bJoinable)
        bRun = false;
}

void ThreadCtrl::Stop()
{
    std::unique_lock<CMutex> lock(mutex);
    for (;;) {
        if ((bJoinable || bStopping) && pthread_equal(pthread_self(), hThread)) {
            // Called from the body's own thread: it cannot join itself (nor
            // wait for another Stop's join of itself). Clearing the run flag
            // makes it end; it detaches itself then unless a Stop joins it.
            bRun = false;
            return;
        }
        if (bStopping) {
            // Another Stop is joining the thread: wait until it is gone, then
            // look again (a new Start may have followed).
            cvJoined.wait(lock);
            continue;
        }
        if (!bJoinable)
            return; // never started, or ended by itself and detached
        break;
    }
    bRun = false;
    bStopping = true;
    DbgPrint(-1, "Stop", "WaitForSingleObject >\n");
    lock.unlock();

    int err = pthread_join(hThread, nullptr);
    if (err != 0)
        DbgPrint(-1, "Stop", "pthread_join fail: %s\n", strerror(err));

    lock.lock();
    bStopping = false;
    bJoinable = false;
    lock.unlock();
    cvJoined.notify_all();
    DbgPrint(-1, "Stop", "WaitForSingleObject <\n");
}
