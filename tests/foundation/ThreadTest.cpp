// Locks and worker threads.
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Mutex.h"
#include "TestUtil.h"
#include "ThreadCtrl.h"

namespace {

// True when another thread can take m at this moment.
bool FreeForOthers(CMutex& m)
{
    // The probe runs on a new thread because the caller may be the holder, and a recursive mutex
    // would let it in again and look free. The join orders the write to bFree before the read, so
    // a plain bool will do.
    bool bFree = false;
    std::thread t([&] {
        if (pthread_mutex_trylock(&m.mutex) == 0) {
            bFree = true;
            pthread_mutex_unlock(&m.mutex);
        }
    });
    t.join();
    return bFree;
}

// Same probe for the locks inside a MUTEX, through their own TryLock and Unlock. The probing
// thread undoes its own lock before it ends, so a check leaves the lock as it found it.
bool FreeForOthers(CSlotMutex& m)
{
    bool bFree = false;
    std::thread t([&] {
        if (m.TryLock()) {
            bFree = true;
            m.Unlock();
        }
    });
    t.join();
    return bFree;
}

// Linux lists one directory entry per thread of the process here; "." and ".." are skipped.
// Returns -1 when the directory cannot be opened.
int ProcessThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n;
}

// How long a test waits for a thread to get somewhere.
constexpr int kWaitMs = 20000;

// Two locks bring the depth to 2; the first unlock leaves it at 1, so other threads stay out until
// the second.
TEST(CMutexTest, RecursiveLockNeedsAsManyUnlocks)
{
    CMutex m;
    m.Lock();
    m.Lock();
    EXPECT_FALSE(FreeForOthers(m));
    m.Unlock();
    EXPECT_FALSE(FreeForOthers(m));
    m.Unlock();
    EXPECT_TRUE(FreeForOthers(m));
}

TEST(MutexUnlockerTest, ReleasesOnceOnUnlockAndOnScopeExit)
{
    MUTEX locks;
    for (int i = 0; i < MUTEX_COUNT; i++) {
        locks.mtx[i].Lock(); // held once by this thread already
        {
            // The hold taken above makes a surplus release visible: the depth goes from 1 to 2
            // here, back to 1 at the first Unlock, and would reach 0 if the second one released
            // again.
            MutexUnlocker u(&locks, i);
            EXPECT_EQ(u.pMutex, &locks);
            u.Unlock();
            u.Unlock(); // does nothing
            EXPECT_EQ(u.pMutex, nullptr);
            EXPECT_FALSE(FreeForOthers(locks.mtx[i])) << "second Unlock released the outer hold";
        }
        locks.mtx[i].Unlock();
        EXPECT_TRUE(FreeForOthers(locks.mtx[i]));

        {
            // No explicit Unlock this time, so the release depends on the destructor alone. The
            // inner loop checks that the index selects a single lock of the set.
            MutexUnlocker u(&locks, i);
            EXPECT_FALSE(FreeForOthers(locks.mtx[i]));
            for (int j = 0; j < MUTEX_COUNT; j++) {
                if (j != i) {
                    EXPECT_TRUE(FreeForOthers(locks.mtx[j])) << "only lock " << i << " is taken";
                }
            }
        }
        EXPECT_TRUE(FreeForOthers(locks.mtx[i])) << "the destructor releases the lock";
    }
}

// A slot lock's waiter that is given a condition to give up on leaves,
// unlocked, once the condition holds and the waiters are woken, while the
// holder keeps the lock; a plain waiter and a waiter whose condition stays
// false wait on and get the lock in turn when the holder lets it go. The
// holder takes it again at once, whatever the condition.
TEST(CSlotMutexTest, AWaiterGivesUpWhenWokenWithItsConditionTrue)
{
    MUTEX locks;
    CSlotMutex& m = locks.mtx[MUTEX_CONTROL];
    std::atomic<bool> closing{false};
    // Held before the threads start, so none of the three can get the lock until this thread lets
    // go.
    m.Lock();
    std::atomic<int> gaveUp{0}, took{0};
    auto waiter = [&](bool bGivesUp) {
        if (!bGivesUp) {
            m.Lock();
            took++;
            m.Unlock();
            return;
        }
        // The guard may come back without the lock, and Held tells which. A waiter that gave up
        // counts itself while another thread holds the lock, hence the atomic counters.
        MutexUnlocker lock(&locks, MUTEX_CONTROL, [&] { return closing.load(); });
        (lock.Held() ? took : gaveUp)++;
    };
    std::thread leaving(waiter, true), staying(waiter, false);
    // This waiter has a condition too, but one that stays false: both wakes below must send it
    // back to waiting.
    std::thread otherCondition([&] {
        MutexUnlocker lock(&locks, MUTEX_CONTROL, [] { return false; });
        EXPECT_TRUE(lock.Held());
        took++;
    });
    // The pause gives the waiters time to block. The result does not depend on it: a late one
    // finds closing false as well and has no reason to leave.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    locks.WakeWaiters(); // the condition is still false: nobody leaves
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gaveUp.load(), 0);
    // Set before the wake: a waiter woken first could still read false, go back to waiting, and
    // the join below would hang.
    closing = true;
    locks.WakeWaiters();
    // Joined while this thread still holds the lock, so it can only succeed if the waiter leaves
    // without it.
    leaving.join();
    EXPECT_EQ(gaveUp.load(), 1) << "the waiter that gives up left while the lock was held";
    EXPECT_EQ(took.load(), 0);
    {
        // Its condition is true, yet the holder gets in: re-entry must not consult the condition.
        // When the guard goes, the outer hold has to remain, which the next check confirms.
        MutexUnlocker again(&locks, MUTEX_CONTROL, [] { return true; });
        EXPECT_TRUE(again.Held()) << "the holder takes its lock again";
    }
    EXPECT_FALSE(FreeForOthers(m));
    // Releasing lets the two remaining waiters through one after the other, so took ends at 2.
    m.Unlock();
    staying.join();
    otherCondition.join();
    EXPECT_EQ(took.load(), 2);
    EXPECT_TRUE(FreeForOthers(m));

    // A condition already true when the wait would begin: no wait at all.
    m.Lock();
    // closing is still true from above. Nobody wakes this thread, so if it began to wait, the join
    // would hang, as the lock is released only afterwards.
    std::thread late([&] {
        MutexUnlocker lock(&locks, MUTEX_CONTROL, [&] { return closing.load(); });
        EXPECT_FALSE(lock.Held());
    });
    late.join();
    m.Unlock();
}

TEST(MutexUnlockerTest, BadArgumentsLockNothing)
{
    MUTEX locks;
    // One below the range, the first index past the end, and one far beyond it. The null set
    // further down is tried with an index that would otherwise be valid.
    const int bad[] = {-1, MUTEX_COUNT, 100};
    for (int idx : bad) {
        MutexUnlocker u(&locks, idx);
        EXPECT_EQ(u.pMutex, nullptr);
        for (auto& m : locks.mtx)
            EXPECT_TRUE(FreeForOthers(m));
    }
    MutexUnlocker none(nullptr, 0);
    EXPECT_EQ(none.pMutex, nullptr);
}

// Bodies used below. The argument is a Probe.
struct Probe {
    // iStarted and iEnded add up over all runs that share a Probe, while iInside is back at 0 when
    // no body runs. bRelease is read only by SelfEndingBody, pSelfCtrl only by the bodies that
    // stop themselves.
    std::atomic<int> iStarted{0};
    std::atomic<int> iInside{0};
    std::atomic<int> iEnded{0};
    std::atomic<bool> bRelease{false};
    ThreadCtrl* pSelfCtrl = nullptr;
};

void PollingBody(std::atomic<bool>* pbRun, void* pArg)
{
    Probe* p = static_cast<Probe*>(pArg);
    p->iStarted++;
    p->iInside++;
    while (*pbRun)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    p->iInside--;
    // The last thing the body does, so a Stop that waited for the thread must see the new count.
    p->iEnded++;
}

// Ends by itself once released, without looking at the run flag.
void SelfEndingBody(std::atomic<bool>*, void* pArg)
{
    Probe* p = static_cast<Probe*>(pArg);
    p->iStarted++;
    p->iInside++;
    while (!p->bRelease)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    p->iInside--;
    p->iEnded++;
}

// Takes a while to finish after the run flag drops.
void SlowStopBody(std::atomic<bool>* pbRun, void* pArg)
{
    Probe* p = static_cast<Probe*>(pArg);
    p->iStarted++;
    p->iInside++;
    while (*pbRun)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Widens the gap between the flag dropping and iEnded rising; a Stop that returns without
    // waiting would still read the old count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p->iInside--;
    p->iEnded++;
}

// Stops its own ThreadCtrl, as a capture thread that ends capture does.
void SelfStoppingBody(std::atomic<bool>* pbRun, void* pArg)
{
    Probe* p = static_cast<Probe*>(pArg);
    p->iStarted++;
    // A thread cannot join itself, so this call has to return without waiting, with the run flag
    // already down.
    p->pSelfCtrl->Stop();
    EXPECT_FALSE(*pbRun);
    p->iEnded++;
}

// Waits for the run flag to drop, then stops its own ThreadCtrl while the
// owner's Stop is joining it.
void StopWhileBeingJoinedBody(std::atomic<bool>* pbRun, void* pArg)
{
    Probe* p = static_cast<Probe*>(pArg);
    p->iStarted++;
    while (*pbRun)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The flag is down, so the owner is already in Stop and waiting for this thread. If this call
    // waited in turn, neither would ever finish.
    p->pSelfCtrl->Stop();
    p->iEnded++;
}

// There is no thread to join, either with a body installed or without one.
TEST(ThreadCtrlTest, StopOnANeverStartedThreadReturns)
{
    ThreadCtrl t(PollingBody);
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    ThreadCtrl empty;
    empty.Stop();
}

TEST(ThreadCtrlTest, StartRefusals)
{
    Probe probe;
    ThreadCtrl none;
    EXPECT_FALSE(none.Start(&probe)) << "no body installed";
    EXPECT_FALSE(none.IsRunning());

    ThreadCtrl t;
    ASSERT_TRUE(t.InitFuncPt(PollingBody));
    ASSERT_TRUE(t.Start(&probe));
    EXPECT_TRUE(t.IsRunning());
    // Waits until the body is really inside its loop, so the refusals below meet a live thread.
    // iStarted staying at 1 then shows that the refused Start launched nothing.
    ASSERT_TRUE(WaitFor([&] { return probe.iInside == 1; }, kWaitMs));
    EXPECT_FALSE(t.Start(&probe)) << "already running";
    EXPECT_FALSE(t.InitFuncPt(SelfEndingBody)) << "body change while running";
    EXPECT_EQ(t.pThreadFunc, &PollingBody);
    EXPECT_EQ(probe.iStarted, 1);
    EXPECT_TRUE(t.IsRunning());
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(probe.iEnded, 1);
    EXPECT_TRUE(t.InitFuncPt(SelfEndingBody));
}

TEST(ThreadCtrlTest, BodyThatEndsByItselfCanBeRestarted)
{
    Probe probe;
    ThreadCtrl t(SelfEndingBody);
    for (int round = 1; round <= 3; round++) {
        // Reset before Start, so that the body of this round waits until it has been seen to
        // start.
        probe.bRelease = false;
        ASSERT_TRUE(t.Start(&probe));
        ASSERT_TRUE(WaitFor([&] { return probe.iStarted == round; }, kWaitMs));
        probe.bRelease = true;
        ASSERT_TRUE(WaitFor([&] { return !t.IsRunning(); }, kWaitMs)) << "round " << round;
        // Checked right after IsRunning turns false, so that must not happen before the body has
        // finished.
        EXPECT_EQ(probe.iEnded, round);
        t.Stop(); // returns at once: the thread detached itself
    }
    // And a stop of a new run still joins.
    t.InitFuncPt(PollingBody);
    ASSERT_TRUE(t.Start(&probe));
    t.Stop();
    // Three self-ended rounds plus this run make 4. Stop follows Start at once, so the body must
    // run even if the flag drops before it gets going.
    EXPECT_EQ(probe.iEnded, 4);
}

TEST(ThreadCtrlTest, ConcurrentStopsBothWaitForTheEnd)
{
    Probe probe;
    ThreadCtrl t(SlowStopBody);
    for (int round = 0; round < 5; round++) {
        ASSERT_TRUE(t.Start(&probe));
        ASSERT_TRUE(WaitFor([&] { return probe.iInside == 1; }, kWaitMs));
        // Each stopper notes iEnded straight after its own Stop. In round 0 both must read 1, in
        // the last round 5: the call that does not do the join has to wait too.
        std::atomic<int> iEndedSeen[2];
        std::thread a([&] { t.Stop(); iEndedSeen[0] = probe.iEnded.load(); });
        std::thread b([&] { t.Stop(); iEndedSeen[1] = probe.iEnded.load(); });
        a.join();
        b.join();
        EXPECT_EQ(iEndedSeen[0], round + 1) << "a Stop returned before the body ended";
        EXPECT_EQ(iEndedSeen[1], round + 1) << "a Stop returned before the body ended";
        EXPECT_FALSE(t.IsRunning());
    }
}

TEST(ThreadCtrlTest, ConcurrentStartAndStopNeitherHangNorLeak)
{
    int iBaseline = ProcessThreadCount();
    Probe probe;
    {
        ThreadCtrl t(PollingBody);
        std::atomic<bool> bGo{true};
        std::atomic<int> iStarts{0};
        std::thread starter([&] {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); // against a hang
            // Only successful starts count towards the 200; refused ones are tried again.
            while (iStarts < 200 && std::chrono::steady_clock::now() < until) {
                if (t.Start(&probe))
                    iStarts++;
                std::this_thread::yield();
            }
        });
        std::thread stopper([&] {
            while (bGo)
                t.Stop();
        });
        std::thread stopper2([&] {
            while (bGo) {
                t.Stop();
                std::this_thread::yield();
            }
        });
        starter.join();
        // Dropped only after the starter is done: PollingBody never ends by itself, so without the
        // stoppers no second Start could succeed.
        bGo = false;
        stopper.join();
        stopper2.join();
        // The last Start may have come after the final Stop of both stoppers, so one more is
        // needed before the counters are compared.
        t.Stop();
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(probe.iInside, 0);
        EXPECT_EQ(probe.iStarted, probe.iEnded);
        EXPECT_EQ(probe.iStarted, iStarts) << "every successful Start ran the body once";
        EXPECT_EQ(iStarts, 200);
    }
    // Polled, since a finished thread can stay listed for a moment after its join.
    EXPECT_TRUE(WaitFor([&] { return ProcessThreadCount() <= iBaseline; }, kWaitMs))
        << ProcessThreadCount() << " threads, " << iBaseline << " before";
}

TEST(ThreadCtrlTest, StopFromTheBodyItselfDoesNotDeadlock)
{
    Probe probe;
    ThreadCtrl t(SelfStoppingBody);
    // Set before Start, because the body uses the pointer right away.
    probe.pSelfCtrl = &t;
    ASSERT_TRUE(t.Start(&probe));
    ASSERT_TRUE(WaitFor([&] { return !t.IsRunning(); }, kWaitMs));
    EXPECT_EQ(probe.iEnded, 1);
    // A Stop from outside after the body has stopped itself must find nothing to do and leave the
    // object ready to start again.
    t.Stop();
    ASSERT_TRUE(t.Start(&probe)) << "idle again after stopping itself";
    ASSERT_TRUE(WaitFor([&] { return !t.IsRunning(); }, kWaitMs));
}

TEST(ThreadCtrlTest, BodyStoppingItselfWhileJoinedDoesNotDeadlock)
{
    Probe probe;
    ThreadCtrl t(StopWhileBeingJoinedBody);
    probe.pSelfCtrl = &t;
    ASSERT_TRUE(t.Start(&probe));
    // Ensures that the Stop below meets a body already polling the flag.
    ASSERT_TRUE(WaitFor([&] { return probe.iStarted == 1; }, kWaitMs));
    t.Stop();
    EXPECT_EQ(probe.iEnded, 1);
    EXPECT_FALSE(t.IsRunning());
}

TEST(ThreadCtrlTest, DestructorStopsAForgottenThread)
{
    // The Probe is declared outside the inner scope because the body writes to it until the
    // destructor of t has waited for the thread. iEnded being 1 right after the scope shows that
    // it did wait.
    Probe probe;
    {
        ThreadCtrl t(PollingBody);
        ASSERT_TRUE(t.Start(&probe));
        ASSERT_TRUE(WaitFor([&] { return probe.iInside == 1; }, kWaitMs));
    }
    EXPECT_EQ(probe.iEnded, 1);
}

} // namespace
