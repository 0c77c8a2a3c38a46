// CCameraFX3: the bulk transfer engine.
//
// A frame of an FPGA camera arrives on the bulk IN endpoint as one block of several
// megabytes. It is read with asynchronous libusb transfers of 1 MiB straight into
// the caller's transfer buffer (transfer i reads into buffer + i MiB), so a whole
// frame is queued at once and the camera never waits for the host.
//
// Two sets, each owned by one capture or trigger thread:
//   - the streaming set (initAsyncXfer / startAsyncXfer / releaseAsyncXfer): all
//     transfers of a frame are submitted together (at most XFER_QUEUE_LIMIT bytes
//     at once) and reaped in order, with a wait chosen per frame;
//   - the trigger set (beginAsyncXfer / waitForAsyncXfer / finishAsyncXfer): one
//     transfer in flight at a time, each with a fixed libusb time-out, for threads
//     that wait an open-ended time for an external trigger.
//
// Ownership rule: a transfer submitted to libusb belongs to libusb until its
// callback has run. pbXferSubmitted[i] tells the state of transfer i:
//   XFER_IDLE       the owner thread's;
//   XFER_IN_FLIGHT  submitted for the current frame (set before the submission);
//   XFER_COUNTING   its callback is counting it into the frame;
//   XFER_ENDED      its callback has run (the callback's very last act), until the
//                   owner thread has looked at it;
//   XFER_ABANDONED  cancelled for a frame that has ended without the cancel having
//                   called back: still libusb's, and whatever it brings when it
//                   ends at last belongs to no frame. Its callback discards it.
// Nothing resubmits or frees a transfer while libusb owns it. Once a transfer of a
// frame times out or fails, the rest of the frame is cancelled at once and drained
// together, so a stalled stream costs one wait per frame. The callbacks may run on
// any thread that handles this context's events (a control transfer of another
// thread does), so the state they write is atomic, and the callback claims a
// transfer (IN_FLIGHT -> COUNTING) before it counts it, while the owner thread
// abandons one only by the exchange IN_FLIGHT -> ABANDONED: exactly one of them wins.
#include <algorithm>
#include <climits>
#include <new>
#include <sched.h>
#include "CameraFX3.h"
#include "EKRLog.h"
#include "linuxstubs.h"

namespace {

// Longest wait for cancelled transfers to call back before the set is freed; a
// cancelled transfer normally ends within milliseconds.
constexpr unsigned int kFinalDrainMs = 2000;
// Wait for the cancelled transfers of a failed frame to call back.
constexpr unsigned int kCancelDrainMs = 499;
constexpr unsigned int kDrainSliceMs = 100;
// Longest wait for a frame's transfer between two looks at the run flag.
constexpr unsigned int kRunCheckMs = 100;

// States of a streaming transfer in pbXferSubmitted (see above).
constexpr unsigned char XFER_IDLE = 0;
constexpr unsigned char XFER_IN_FLIGHT = 1;
constexpr unsigned char XFER_ENDED = 2;
constexpr unsigned char XFER_ABANDONED = 3;
constexpr unsigned char XFER_COUNTING = 4;

// Submitted for the current frame and not yet ended.
bool Pending(const std::atomic<unsigned char>& state)
{
    const unsigned char s = state.load(std::memory_order_acquire);
    return s == XFER_IN_FLIGHT || s == XFER_COUNTING;
}

bool Abandoned(const std::atomic<unsigned char>& state)
{
    return state.load(std::memory_order_acquire) == XFER_ABANDONED;
}

// Owned by libusb: neither resubmitted, refilled nor freed.
bool InFlight(const std::atomic<unsigned char>& state)
{
    return Pending(state) || Abandoned(state);
}

bool StillRunning(const std::atomic<bool>* run)
{
    return run == nullptr || run->load();
}

void LIBUSB_CALL async_xfer_cb(libusb_transfer* transfer)
{
    __atomic_store_n(static_cast<int*>(transfer->user_data), 1, __ATOMIC_RELEASE);
}

}  // namespace

void LIBUSB_CALL CCameraFX3::callbackUSBTransferComplete(libusb_transfer* transfer)
{
    CCameraFX3* cam = static_cast<CCameraFX3*>(transfer->user_data);
    // Which transfer of the set this is; one left to libusb by a set since
    // released belongs to nothing any more.
    if (cam->ppXfer == nullptr || cam->pbXferSubmitted == nullptr || cam->iXferStep <= 0)
        return;
    const long index = (transfer->buffer - cam->pXferBase) / cam->iXferStep;
    if (index < 0 || index >= cam->iXferNum || cam->ppXfer[index] != transfer)
        return;
    std::atomic<unsigned char>& state = cam->pbXferSubmitted[index];
    unsigned char was = XFER_IN_FLIGHT;
    if (!state.compare_exchange_strong(was, XFER_COUNTING, std::memory_order_acq_rel)) {
        // Its frame was given up before it ended: not counted into any frame.
        if (was == XFER_ABANDONED) {
            cam->iXferLate++;
            state.store(XFER_IDLE, std::memory_order_release);
        }
        return;
    }
    cam->iXferStatus = transfer->status;
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        cam->iXferTotal += transfer->actual_length;
        cam->iXferLastLen = transfer->actual_length;
        break;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_TIMED_OUT:
    case LIBUSB_TRANSFER_CANCELLED:
    case LIBUSB_TRANSFER_STALL:
    case LIBUSB_TRANSFER_NO_DEVICE:
    case LIBUSB_TRANSFER_OVERFLOW:
        cam->iXferLastLen = -1;
        break;
    }
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
        cam->bDeviceGone = true;
    cam->bXferDone = true;
    // Last act: from here on the transfer is the owner thread's again.
    state.store(XFER_ENDED, std::memory_order_release);
}

void CCameraFX3::HandleEventsFor(unsigned int ms)
{
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    libusb_handle_events_timeout_completed(pUsbContext, &tv, nullptr);
}

// ---------------------------------------------------------------------------
// Streaming set

bool CCameraFX3::initAsyncXfer(int total, int n, int step, unsigned char endpoint, unsigned char* buffer)
{
    if (!bDeviceOpen || pUsbHandle == nullptr) {
        DbgPrint(-1, "initAsyncXfer", "device is not open\n");
        return false;
    }
    if (n <= 0 || step <= 0 || total <= 0 || buffer == nullptr || (long long)(n - 1) * step >= total) {
        DbgPrint(-1, "initAsyncXfer", "invalid transfer set: total %d, n %d, step %d\n", total, n, step);
        return false;
    }
    // The arrays are made once per set; a set of another size needs a release first.
    if (ppXfer && n != iXferNum)
        releaseAsyncXfer();
    if (ppXfer == nullptr) {
        ppXfer.reset(new (std::nothrow) libusb_transfer*[n]());
        if (ppXfer == nullptr) {
            DbgPrint(-1, "initAsyncXfer", "Do not have enough memory for %d transfers\n", n);
            return false;
        }
        iXferNum = n;
        for (int i = 0; i < n; i++) {
            ppXfer[i] = libusb_alloc_transfer(0);
            if (ppXfer[i] == nullptr) {
                DbgPrint(-1, "initAsyncXfer", "Do not have enough memory for %d transfers\n", n);
                releaseAsyncXfer();
                return false;
            }
        }
    }
    if (pbXferSubmitted == nullptr) {
        pbXferSubmitted.reset(new (std::nothrow) std::atomic<unsigned char>[n]);
        if (pbXferSubmitted == nullptr) {
            releaseAsyncXfer();
            return false;
        }
        for (int i = 0; i < n; i++)
            pbXferSubmitted[i].store(XFER_IDLE);
    }
    iXferNum = n;
    iXferStep = step;
    pXferBase = buffer;

    iXferMaxInFlight = std::min(XFER_QUEUE_LIMIT / step, n);
    if ((long long)iXferMaxInFlight * step == XFER_QUEUE_LIMIT)
        iXferMaxInFlight--;
    if (iXferMaxInFlight < 1) {
        DbgPrint(-1, "initAsyncXfer", "transfer step %d leaves no room in the queue\n", step);
        return false;
    }

    for (int i = 0; i < n; i++) {
        if (InFlight(pbXferSubmitted[i]))
            continue;  // still owned by libusb from an earlier frame; left alone
        const int len = (i == n - 1) ? total - (n - 1) * step : step;
        libusb_fill_bulk_transfer(ppXfer[i], pUsbHandle, endpoint, buffer + (long)i * step, len,
                                  callbackUSBTransferComplete, this, 0xFFFFFFFFu);
    }
    return true;
}

bool CCameraFX3::AsyncXferIdle() const
{
    if (ppXfer == nullptr || pbXferSubmitted == nullptr)
        return false;
    for (int i = 0; i < iXferNum; i++)
        if (pbXferSubmitted[i].load(std::memory_order_acquire) != XFER_IDLE)
            return false;
    return true;
}

bool CCameraFX3::SetAsyncXferBuffer(unsigned char* buffer)
{
    if (buffer == nullptr || !AsyncXferIdle())
        return false;
    // No transfer is libusb's now, so no callback reads pXferBase meanwhile.
    for (int i = 0; i < iXferNum; i++)
        ppXfer[i]->buffer = buffer + static_cast<long>(i) * iXferStep;
    pXferBase = buffer;
    return true;
}

bool CCameraFX3::AnyXfer(bool (*test)(const std::atomic<unsigned char>&)) const
{
    if (ppXfer == nullptr || pbXferSubmitted == nullptr)
        return false;
    for (int i = 0; i < iXferNum; i++)
        if (test(pbXferSubmitted[i]))
            return true;
    return false;
}

void CCameraFX3::DrainStreamingSet(unsigned int drainMs, bool awaitAbandoned)
{
    if (ppXfer == nullptr || pbXferSubmitted == nullptr)
        return;
    // Every transfer still pending is cancelled at once, then all are drained
    // together (a second cancel of an abandoned one is refused by libusb at once).
    bool any = false;
    for (int i = 0; i < iXferNum; i++) {
        if (Pending(pbXferSubmitted[i]) || (awaitAbandoned && Abandoned(pbXferSubmitted[i]))) {
            libusb_cancel_transfer(ppXfer[i]);
            any = true;
        }
    }
    auto waiting = awaitAbandoned ? InFlight : Pending;
    if (any) {
        const unsigned int t0 = GetTickCount();
        while (AnyXfer(waiting)) {
            const unsigned int elapsed = GetTickCount() - t0;
            if (elapsed > drainMs) {
                DbgPrint(-1, "startAsyncXfer", "cancelled transfer has not ended\n");
                break;
            }
            HandleEventsFor(std::min(kDrainSliceMs, drainMs - elapsed + 1));
        }
    }
    for (int i = 0; i < iXferNum; i++) {
        std::atomic<unsigned char>& state = pbXferSubmitted[i];
        // A pending transfer whose cancel did not call back is given up: its
        // frame ends now. Its callback may be counting it on another thread
        // right now; then it ends in a moment.
        unsigned char was = XFER_IN_FLIGHT;
        if (!state.compare_exchange_strong(was, XFER_ABANDONED, std::memory_order_acq_rel))
            while (state.load(std::memory_order_acquire) == XFER_COUNTING)
                sched_yield();
        // Ended transfers are idle again.
        was = XFER_ENDED;
        state.compare_exchange_strong(was, XFER_IDLE, std::memory_order_acq_rel);
    }
}

// Waits (at most waitMs) for the transfers that earlier frames abandoned to end;
// they hold the first data the camera sends now, which belong to no frame.
// True when none is left.
bool CCameraFX3::AwaitAbandonedXfers(unsigned int waitMs, const std::atomic<bool>* run)
{
    const unsigned int t0 = GetTickCount();
    while (AnyXfer(Abandoned) && StillRunning(run)) {
        const unsigned int elapsed = GetTickCount() - t0;
        if (elapsed >= waitMs)
            break;
        HandleEventsFor(std::min(kDrainSliceMs, waitMs - elapsed));
    }
    return !AnyXfer(Abandoned);
}

bool CCameraFX3::startAsyncXfer(unsigned int firstMs, unsigned int nextMs, int* got, const std::atomic<bool>* run,
                                int expected, const std::function<void(long long from, long long to)>& beforeSubmit)
{
    iXferTotal = 0;
    const int lateBefore = iXferLate.load();
    unsigned int slice = firstMs;
    int i = 0;
    bool complete = false;
    // A transfer of an earlier frame still out would take this frame's first
    // bytes into its own place of the buffer: wait for it first; while one is
    // left the frame cannot come whole and is not asked for.
    bool failed = ppXfer != nullptr && bDeviceOpen && AnyXfer(Abandoned) && !AwaitAbandonedXfers(firstMs, run);

    // Transfers are filled with the handle of the open device; none is submitted
    // once it has been closed.
    while (ppXfer && bDeviceOpen && i < iXferNum && !complete && !failed) {
        const int batch = std::min(iXferNum - i, iXferMaxInFlight);
        if (batch <= 0)
            break;
        for (int j = i; j < i + batch; j++) {
            if (pbXferSubmitted[j].load(std::memory_order_acquire) != XFER_IDLE)
                continue;  // still libusb's from an earlier frame: not resubmitted
            if (beforeSubmit) {
                const long long from = static_cast<long long>(j) * iXferStep;
                beforeSubmit(from, from + ppXfer[j]->length);
            }
            pbXferSubmitted[j].store(XFER_IN_FLIGHT, std::memory_order_release);
            const int rc = libusb_submit_transfer(ppXfer[j]);
            NoteNoDevice(rc);
            if (rc < 0)
                pbXferSubmitted[j].store(XFER_IDLE, std::memory_order_release);
        }
        bXferDone = false;
        slice = firstMs;

        for (int k = i; k < i + batch; k++) {
            const unsigned char state = pbXferSubmitted[k].load(std::memory_order_acquire);
            if (state == XFER_IDLE || state == XFER_ABANDONED)
                continue;  // not submitted for this frame: the frame comes out short
            const unsigned int t0 = GetTickCount();
            while (Pending(pbXferSubmitted[k]) && StillRunning(run)) {
                const unsigned int elapsed = GetTickCount() - t0;
                if (elapsed >= firstMs)
                    break;
                // Slices of at most kRunCheckMs: libusb's wait ends only with
                // an event, and a cleared run flag is none.
                unsigned int wait = std::min(slice < 1 ? 1 : slice, kRunCheckMs);
                if (wait > firstMs - elapsed)
                    wait = firstMs - elapsed;
                HandleEventsFor(wait);
            }
            if (iXferTotal.load() == expected) {
                complete = true;
                break;
            }
            if (Pending(pbXferSubmitted[k])) {
                // The wait ran out (or the thread is asked to stop): the rest of
                // the frame is cancelled below, all at once.
                if (StillRunning(run))
                    DbgPrint(-1, "startAsyncXfer", "transfer %d of %d timed out after %u ms, rest of the frame cancelled\n",
                             k, iXferNum, firstMs);
                failed = true;
                break;
            }
            if (ppXfer[k]->status != LIBUSB_TRANSFER_COMPLETED) {
                failed = true;
                break;
            }
            bXferDone = false;
            if (k == 0)
                slice = nextMs;
        }
        i += batch;
    }

    // Between frames no transfer of the set stays pending.
    DrainStreamingSet(kCancelDrainMs, false);

    const int late = iXferLate.load() - lateBefore;
    if (late > 0)
        DbgPrint(-1, "startAsyncXfer", "%d late transfer(s) of an abandoned frame discarded\n", late);
    const int total = iXferTotal.load();
    if (total + XFER_SHORT_SLACK == expected) {
        DbgPrint(-1, "startAsyncXfer", "+512\n");
        if (got)
            *got = expected;
    } else if (got) {
        *got = total;
    }
    return true;
}

void CCameraFX3::releaseAsyncXfer()
{
    DrainStreamingSet(kFinalDrainMs, true);
    bool leaked = false;
    if (ppXfer) {
        for (int i = 0; i < iXferNum; i++) {
            if (pbXferSubmitted && InFlight(pbXferSubmitted[i])) {
                leaked = true;  // libusb still owns it: never freed under libusb
                continue;
            }
            libusb_free_transfer(ppXfer[i]);
        }
        if (leaked)
            (void)ppXfer.release(); // libusb may still reach it through a transfer
        ppXfer.reset();
        DbgPrint(-1, "releaseAsyncXfer", "free transfer!\n");
    }
    if (leaked)
        (void)pbXferSubmitted.release(); // a late callback still writes its state
    pbXferSubmitted.reset();
    if (leaked)
        DbgPrint(-1, "releaseAsyncXfer", "a cancelled transfer has not ended; it is left to libusb\n");
}

// ---------------------------------------------------------------------------
// Trigger set

int CCameraFX3::beginAsyncXfer(unsigned char endpoint, unsigned char* buffer, int length, unsigned int timeoutMs)
{
    if (buffer == nullptr || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!bDeviceOpen || pUsbHandle == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    const int m = length / XFER_BLOCK_SIZE + (length % XFER_BLOCK_SIZE ? 1 : 0);
    // Arrays are made once and reused; a longer frame needs a larger set.
    if (ppTrigXfer && m > iTrigNum)
        finishAsyncXfer(iTrigNum);
    if (ppTrigXfer == nullptr) {
        piTrigDone.reset(new (std::nothrow) int[m]());
        ppTrigXfer.reset(new (std::nothrow) libusb_transfer*[m]());
        if (piTrigDone == nullptr || ppTrigXfer == nullptr) {
            piTrigDone.reset();
            ppTrigXfer.reset();
            return LIBUSB_ERROR_NO_MEM;
        }
        iTrigNum = m;
        for (int i = 0; i < m; i++) {
            ppTrigXfer[i] = libusb_alloc_transfer(0);
            if (ppTrigXfer[i] == nullptr) {
                finishAsyncXfer(iTrigNum);
                return LIBUSB_ERROR_NO_MEM;
            }
        }
    }
    for (int i = 0; i < m; i++) {
        const int len = (i == m - 1) ? length - (m - 1) * XFER_BLOCK_SIZE : XFER_BLOCK_SIZE;
        libusb_fill_bulk_transfer(ppTrigXfer[i], pUsbHandle, endpoint, buffer + (long)i * XFER_BLOCK_SIZE, len,
                                  async_xfer_cb, &piTrigDone[i], timeoutMs);
    }
    return m;
}

int CCameraFX3::waitForAsyncXfer(int index, int* got)
{
    if (got)
        *got = 0;
    if (ppTrigXfer == nullptr || piTrigDone == nullptr || index < 0 || index >= iTrigNum)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!bDeviceOpen)
        return LIBUSB_ERROR_NO_DEVICE;
    libusb_transfer* xfer = ppTrigXfer[index];
    int* done = &piTrigDone[index];
    __atomic_store_n(done, 0, __ATOMIC_RELEASE);
    int rc = libusb_submit_transfer(xfer);
    NoteNoDevice(rc);
    if (rc < 0)
        return rc;

    // Wait until the transfer has called back, whatever happens: it is never
    // left in flight when this returns.
    bool cancelled = false;
    while (!__atomic_load_n(done, __ATOMIC_ACQUIRE)) {
        rc = libusb_handle_events_completed(pUsbContext, done);
        if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
            if (!cancelled) {
                libusb_cancel_transfer(xfer);
                cancelled = true;
            } else {
                PauseMs(1);
            }
        }
    }

    if (got)
        *got = xfer->actual_length;
    DbgPrint(-1, "waitForAsyncXfer", "wait for length = %d\n", xfer->actual_length);
    if (xfer->status == LIBUSB_TRANSFER_NO_DEVICE)
        bDeviceGone = true;
    switch (xfer->status) {
    case LIBUSB_TRANSFER_COMPLETED: return 0;
    case LIBUSB_TRANSFER_ERROR: return LIBUSB_ERROR_IO;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_IO;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    default: return LIBUSB_ERROR_OTHER;
    }
}

void CCameraFX3::finishAsyncXfer(int /*m*/)
{
    // No trigger transfer is in flight outside waitForAsyncXfer, so all of them
    // can go; every allocated transfer is freed once, whatever count is passed.
    if (ppTrigXfer) {
        for (int i = 0; i < iTrigNum; i++)
            libusb_free_transfer(ppTrigXfer[i]);
        ppTrigXfer.reset();
        DbgPrint(-1, "finishAsyncXfer", "free transfer!\n");
    }
    iTrigNum = 0;
    piTrigDone.reset();
}

int CCameraFX3::ReadBulkSync(unsigned char endpoint, unsigned char* buffer, int length, int* got,
                             unsigned int timeoutMs)
{
    *got = 0;
    if (!bDeviceOpen || pUsbHandle == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    if (buffer == nullptr || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    const int rc = libusb_bulk_transfer(pUsbHandle, endpoint, buffer, length, got, timeoutMs);
    NoteNoDevice(rc);
    return rc;
}
