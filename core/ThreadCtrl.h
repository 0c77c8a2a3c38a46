/*
 * ThreadCtrl runs one worker thread: a body function that polls a run flag,
 * started on request and stopped by clearing the flag and joining.
 *
 * The body has the type ThreadFunc:
 *
 *     void Body(std::atomic<bool>* pbRun, void* pArg);
 *
 * pbRun points at the object's bRun. The body polls it (`while (*pbRun)`,
 * or pbRun->load()) often enough for Stop to return promptly, since Stop
 * waits without a limit. A body may also return by itself (a single exposure
 * ends after its frame); the thread then detaches itself and the object is
 * idle again, ready for the next Start.
 *
 * The thread counts as running for every user from its Start until it has
 * been joined or has detached itself, and while bRun or bAlive is set
 * (IsRunning()). The flags are atomic, so any thread may read them.
 *
 * Start and Stop may be called from several threads at once: Start tests and
 * starts under the object's lock, and a thread is joined exactly once (a
 * Stop that finds another Stop joining waits until that join is done).
 * Stop called from the body's own thread only clears the run flag (it
 * cannot join itself); the thread ends when the body returns.
 *
 * RequestStop clears the run flag without joining, so that a thread can be
 * told to end before its owner does slower work of its own; a later Stop
 * joins it all the same, even if the body has not yet begun.
 *
 * Owners stop their threads before destroying the object; the destructor
 * stops a thread that is still running as a last resort.
 */
#ifndef EKR_THREADCTRL_H
#define EKR_THREADCTRL_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>

#include "Mutex.h"

typedef void (*ThreadFunc)(std::atomic<bool>* pbRun, void* pArg);

class ThreadCtrl {
public:
    ThreadCtrl();
    explicit ThreadCtrl(ThreadFunc pFunc);
    ~ThreadCtrl();
    ThreadCtrl(const ThreadCtrl&) = delete;
    ThreadCtrl& operator=(const ThreadCtrl&) = delete;

    // Installs the body; refused (false, body unchanged) while a thread runs
    // or is being stopped.
    bool InitFuncPt(ThreadFunc pFunc);

    // Starts a thread running the body with pArg. False when the thread is
    // already running (or being stopped), when no body is installed, or when
    // the thread cannot be created.
    bool Start(void* pArg);

    // Clears the run flag and joins the thread. Returns at once when no
    // thread runs.
    void Stop();
    // Clears the run flag only: the body sees the request at its next poll,
    // while the caller does what it must before it joins the thread with
    // Stop (which still joins a thread told so).
    void RequestStop();

    bool IsRunning() const { return bRun.load() || bAlive.load() || bJoinable.load(); }

    pthread_t hThread;
    ThreadFunc pThreadFunc;
    CMutex mutex;                 // guards the start and stop handshake
    bool bStopping;               // a Stop is joining this thread (under mutex)
    std::atomic<bool> bJoinable;  // a thread was started that is neither joined nor detached (written under mutex)
    std::atomic<bool> bRun;       // run request; the body polls it
    std::atomic<bool> bAlive;     // the thread is executing its body
    void* pArg;

private:
    static void* MyThr(void* pSelf);
    std::condition_variable_any cvJoined; // signalled when a join is done
};

#endif // EKR_THREADCTRL_H
