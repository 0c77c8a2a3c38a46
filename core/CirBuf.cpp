// CirBuf: the two-slot frame ring (see CirBuf.h for the design).
//
// States by iFilled: empty (0) -> one frame (1) -> full (2). A frame moves up through
// InsertBuff and the copier, down through ReadBuff; ResetCirBuff returns to empty.
//
// A reader claims the oldest slot under mtxRing (index and count move on at once)
// and copies it out with the slot marked busy; a writer (the copier, or InsertBuff
// on its caller's thread, both through CopyIntoSlot) waits for a busy slot before it
// writes into it. InsertBuffExchange waits the same way, then exchanges the slot's
// memory with the caller's under the lock; while its caller's step runs on the
// frame the slot stays busy and unfilled, so no reader reaches it. SwapBuff claims the oldest slot in the same way and
// exchanges its memory at once, under the lock, so no slot is ever busy for it. ResetCirBuff bumps uiGeneration, so a copy that was
// running at the moment of the reset is not counted when it ends; a slot filled
// takes the ring's tag, which changes only with a reset, so a frame's tag is the
// one of the capture that was running when it was accepted.
#include "CirBuf.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "EKRLog.h"

namespace {

unsigned short Word(const unsigned char* buf, int idx)
{
    return static_cast<unsigned short>(buf[2 * idx] | (buf[2 * idx + 1] << 8));
}

// Block of a copy whose progress is announced (WaitInsertCopied).
constexpr size_t kCopyBlock = 1 << 20;

// Word idx lies wholly inside a frame of len bytes.
bool WordInFrame(int idx, int len)
{
    return idx >= 0 && static_cast<long long>(idx) * 2 + 2 <= len;
}

}  // namespace

CirBuf::CirBuf(long slotSize, int slotCount)
    : iReadIdx(0),
      thrInsert(InsertBufThd),
      lSlotSize(slotSize > 0 ? slotSize : 0),
      pSlot{},
      pPending(nullptr),
      usHeadMark(0),
      usTailMark(0),
      iHeadIdx(0),
      iTailIdx(0),
      iCountIdx0(0),
      iCountIdx1(0),
      bFrameValid(false),
      iFrameLen(0),
      llCopied(0),
      iFilled(0),
      bCopying(false),
      iWriteIdx(0),
      bSlotBusy{},
      iSlotCount(slotCount < 1 ? 1 : (slotCount > MAX_SLOTS ? MAX_SLOTS : slotCount)),
      uiGeneration(0),
      uiTag(0),
      uiSlotTag{},
      bCaptureEnded(false),
      bShut(false),
      bCopierRunning(false),
      bStopCopier(false)
{
    for (int i = 0; i < iSlotCount; i++) {
        pSlot[i] = NewFrameMemory(static_cast<size_t>(lSlotSize > 0 ? lSlotSize : 1));
        if (!pSlot[i]) {
            DbgPrint(-1, "CirBuf", "no memory for %d slots of %ld bytes\n", iSlotCount, lSlotSize);
            for (int j = 0; j < i; j++)
                pSlot[j].reset();
            lSlotSize = 0;  // every insert is refused
            break;
        }
    }
}

CirBuf::~CirBuf()
{
    StopInstBufThr();  // owners stop it first; this only makes sure
}

bool CirBuf::StartInstBufThr()
{
    {
        std::lock_guard<std::mutex> lock(mtxRing);
        if (bCopierRunning)
            return false;
        bStopCopier = false;
        bCopierRunning = true;
    }
    if (thrInsert.Start(this))
        return true;
    std::lock_guard<std::mutex> lock(mtxRing);
    bCopierRunning = false;
    return false;
}

void CirBuf::StopInstBufThr()
{
    DbgPrint(-1, "StopInstBufThr", ">> wait InsertBufThr exit\n");
    DbgPrint(-1, "StopInstBufThr", "StopInstBufThr 0\n");
    {
        std::lock_guard<std::mutex> lock(mtxRing);
        bStopCopier = true;
        condInsert.notify_all();
    }
    DbgPrint(-1, "StopInstBufThr", "StopInstBufThr 1\n");
    thrInsert.Stop();
    {
        std::lock_guard<std::mutex> lock(mtxRing);
        bCopierRunning = false;  // also when the thread never started
        condCopied.notify_all();
    }
    DbgPrint(-1, "StopInstBufThr", "<< wait InsertBufThr exit\n");
}

void CirBuf::ResetCirBuff()
{
    ResetCirBuff(CIRBUF_CURRENT_TAG);
}

void CirBuf::ResetCirBuff(unsigned int tag)
{
    std::lock_guard<std::mutex> lock(mtxRing);
    iFilled = 0;
    iReadIdx = 0;
    iWriteIdx = 0;
    uiGeneration++;
    if (tag != CIRBUF_CURRENT_TAG && tag != uiTag) {
        uiTag = tag;
        bCaptureEnded = false;
        condRead.notify_all();  // readers of the former tag give up
    }
    DbgPrint(-1, "ResetCirBuff", "Rst\n");
}

void CirBuf::EndCapture()
{
    std::lock_guard<std::mutex> lock(mtxRing);
    bCaptureEnded = true;
    condRead.notify_all();
}

void CirBuf::ResumeCapture()
{
    std::lock_guard<std::mutex> lock(mtxRing);
    bCaptureEnded = false;
}

void CirBuf::Shut(bool shut)
{
    std::lock_guard<std::mutex> lock(mtxRing);
    bShut = shut;
    condRead.notify_all();
}

bool CirBuf::IsShut()
{
    std::lock_guard<std::mutex> lock(mtxRing);
    return bShut;
}

int CirBuf::CheckFrame(const unsigned char* buf, int len) const
{
    if (usHeadMark != 0 && (!WordInFrame(iHeadIdx, len) || Word(buf, iHeadIdx) != usHeadMark))
        return CIRBUF_INSERT_INVALID;
    if (usTailMark != 0 && (!WordInFrame(iTailIdx, len) || Word(buf, iTailIdx) != usTailMark))
        return CIRBUF_INSERT_INVALID;
    if (iCountIdx0 != 0 && iCountIdx1 != 0) {
        if (!WordInFrame(iCountIdx0, len) || !WordInFrame(iCountIdx1, len))
            return CIRBUF_INSERT_INVALID;
        const unsigned short c0 = Word(buf, iCountIdx0), c1 = Word(buf, iCountIdx1);
        if (c0 != c1) {
            DbgPrint(-1, "InsertBuff", "Count Addrcount0= %02X, Addrcount1=%02X \n", c0, c1);
            return CIRBUF_INSERT_INVALID;
        }
    }
    return CIRBUF_INSERT_OK;
}

int CirBuf::InsertBuff(unsigned char* buf, int len, unsigned short headMark, int headIdx, unsigned short tailMark,
                       int tailIdx, int countIdx0, int countIdx1)
{
    std::unique_lock<std::mutex> lock(mtxRing);
    const int r = AcceptFrame(buf, len, headMark, headIdx, tailMark, tailIdx, countIdx0, countIdx1);
    if (r != CIRBUF_INSERT_OK)
        return r;
    // The caller waits for the copy anyway: it copies the frame itself, which
    // spares the copier's wake-up and keeps the frame in this core's caches.
    bCopying = true;
    CopyIntoSlot(lock, buf, static_cast<size_t>(len));
    bCopying = false;
    condRead.notify_all();  // readers of an ended capture that waited for this copy
    condCopied.notify_all();
    return CIRBUF_INSERT_OK;
}

int CirBuf::InsertBuffExchange(FrameMemory& buf, long size, int len, unsigned short headMark, int headIdx,
                               unsigned short tailMark, int tailIdx, int countIdx0, int countIdx1,
                               const std::function<void(unsigned char*)>& beforeRead)
{
    std::unique_lock<std::mutex> lock(mtxRing);
    if (!buf || size != lSlotSize || lSlotSize <= 0) {
        DbgPrint(-1, "InsertBuff", "buffer of %ld bytes cannot become a slot of %ld bytes\n", size, lSlotSize);
        return CIRBUF_INSERT_REFUSED;
    }
    const int r = AcceptFrame(buf.get(), len, headMark, headIdx, tailMark, tailIdx, countIdx0, countIdx1);
    if (r != CIRBUF_INSERT_OK)
        return r;
    bCopying = true;  // another insert is refused until the slot is filled
    const int w = iWriteIdx;
    condRead.wait(lock, [&] { return !bSlotBusy[w]; });  // a reader still copying it out
    const unsigned int gen = uiGeneration;
    unsigned char* const frame = buf.get();
    pSlot[w].swap(buf);
    if (beforeRead) {
        // Not yet filled and busy: no reader takes it meanwhile.
        bSlotBusy[w] = true;
        lock.unlock();
        beforeRead(frame);
        lock.lock();
        bSlotBusy[w] = false;
    }
    if (gen == uiGeneration) {
        uiSlotTag[w] = uiTag;
        iFilled++;
        iWriteIdx = (w + 1) % iSlotCount;
    }
    bCopying = false;
    condRead.notify_all();
    condCopied.notify_all();
    return CIRBUF_INSERT_OK;
}

int CirBuf::InsertBuffNoWait(unsigned char* buf, int len, unsigned short headMark, int headIdx,
                             unsigned short tailMark, int tailIdx, int countIdx0, int countIdx1)
{
    std::lock_guard<std::mutex> lock(mtxRing);
    const int r = AcceptFrame(buf, len, headMark, headIdx, tailMark, tailIdx, countIdx0, countIdx1);
    if (r != CIRBUF_INSERT_OK)
        return r;
    pPending = buf;
    llCopied = 0;
    condInsert.notify_one();
    return CIRBUF_INSERT_OK;
}

int CirBuf::AcceptFrame(const unsigned char* buf, int len, unsigned short headMark, int headIdx,
                        unsigned short tailMark, int tailIdx, int countIdx0, int countIdx1)
{
    if (buf == nullptr || len <= 0) {
        DbgPrint(-1, "InsertBuff", "Data point is NULL.\n");
        return CIRBUF_INSERT_REFUSED;
    }
    if (iFilled >= iSlotCount) {
        DbgPrint(-1, "InsertBuff", "Buffer is full.\n");
        return CIRBUF_INSERT_REFUSED;
    }
    if (bCopying || pPending != nullptr) {
        DbgPrint(-1, "InsertBuff", "The previous insert buffer operation has not ended yet.\n");
        return CIRBUF_INSERT_REFUSED;
    }
    if (!bCopierRunning || bStopCopier) {
        DbgPrint(-1, "InsertBuff", "The insert thread is not running.\n");
        return CIRBUF_INSERT_REFUSED;
    }
    if (len > lSlotSize) {
        DbgPrint(-1, "InsertBuff", "Frame of %d bytes does not fit a slot of %ld bytes.\n", len, lSlotSize);
        return CIRBUF_INSERT_INVALID;
    }

    iFrameLen = len;
    usHeadMark = headMark;
    iHeadIdx = headIdx;
    usTailMark = tailMark;
    iTailIdx = tailIdx;
    iCountIdx0 = countIdx0;
    iCountIdx1 = countIdx1;
    bFrameValid = false;
    const int check = CheckFrame(buf, len);
    if (check != CIRBUF_INSERT_OK)
        return check;
    bFrameValid = true;
    return CIRBUF_INSERT_OK;
}

void CirBuf::CopyIntoSlot(std::unique_lock<std::mutex>& lock, const unsigned char* frame, size_t len, bool progress)
{
    const int w = iWriteIdx;
    condRead.wait(lock, [&] { return !bSlotBusy[w]; });  // a reader still copying it out
    const unsigned int gen = uiGeneration;
    bSlotBusy[w] = true;
    unsigned char* const slot = pSlot[w].get();
    lock.unlock();
    if (progress) {
        // In blocks, each one announced, so that the inserting thread can
        // write the front of its buffer again while the rest is copied.
        for (size_t done = 0; done < len;) {
            const size_t n = std::min(kCopyBlock, len - done);
            memcpy(slot + done, frame + done, n);
            done += n;
            lock.lock();
            llCopied = static_cast<long long>(done);
            lock.unlock();
            condCopied.notify_all();
        }
    } else {
        memcpy(slot, frame, len);
    }
    lock.lock();
    bSlotBusy[w] = false;
    if (gen == uiGeneration) {
        uiSlotTag[w] = uiTag;
        iFilled++;
        iWriteIdx = (w + 1) % iSlotCount;
    }
    condRead.notify_all();
}

bool CirBuf::WaitInsertDone()
{
    std::unique_lock<std::mutex> lock(mtxRing);
    condCopied.wait(lock, [&] { return pPending == nullptr || !bCopierRunning; });
    if (pPending != nullptr) {
        pPending = nullptr;
        DbgPrint(-1, "InsertBuff", "The insert thread is not running.\n");
        return false;
    }
    return true;
}

bool CirBuf::WaitInsertCopied(long long bytes)
{
    std::unique_lock<std::mutex> lock(mtxRing);
    condCopied.wait(lock, [&] { return pPending == nullptr || llCopied >= bytes || !bCopierRunning; });
    if (pPending != nullptr && llCopied < bytes) {
        pPending = nullptr; // the copier left: nothing of it reads the buffer any more
        DbgPrint(-1, "InsertBuff", "The insert thread is not running.\n");
        return false;
    }
    return true;
}

void CirBuf::InsertBufThd(std::atomic<bool>* run, void* arg)
{
    CirBuf* ring = static_cast<CirBuf*>(arg);
    DbgPrint(-1, "InsertBufThd", "InsertBufThr begin\n");
    std::unique_lock<std::mutex> lock(ring->mtxRing);
    for (;;) {
        ring->condInsert.wait(lock, [&] { return ring->pPending != nullptr || ring->bStopCopier || !run->load(); });
        if (ring->pPending == nullptr)
            break;  // asked to stop, nothing handed over

        // A handed-over frame is copied even when a stop is on its way, so the
        // inserting thread never waits for nothing.
        ring->bCopying = true;
        ring->CopyIntoSlot(lock, ring->pPending, static_cast<size_t>(ring->iFrameLen), true);
        ring->pPending = nullptr;
        ring->bCopying = false;
        ring->condRead.notify_all();  // readers of an ended capture that waited for this copy
        ring->condCopied.notify_all();
    }
    ring->bCopierRunning = false;
    ring->condCopied.notify_all();
    lock.unlock();
    DbgPrint(-1, "InsertBufThd", "thread InsertBufThd Exit\n");
}

CirBuf::WaitResult CirBuf::WaitFilled(std::unique_lock<std::mutex>& lock, int waitMs, unsigned int tag)
{
    auto frame = [&] { return iFilled > 0 && !bSlotBusy[iReadIdx]; };
    // A frame being copied in may still be the capture's last one.
    auto ended = [&] { return bShut || uiTag != tag || (bCaptureEnded && iFilled == 0 && !bCopying); };
    auto ready = [&] { return frame() || ended(); };
    if (waitMs < 0) {
        condRead.wait(lock, ready);
    } else if (!condRead.wait_for(lock, std::chrono::milliseconds(waitMs), ready)) {
        return WAIT_TIMEOUT;  // on the monotonic clock (steady_clock)
    }
    if (bShut || uiTag != tag || !frame() || uiSlotTag[iReadIdx] != tag)
        return WAIT_ENDED;
    return WAIT_FRAME;
}

bool CirBuf::ReadBuff(unsigned char* dst, int len, int waitMs, unsigned char** /*spare*/, unsigned int tag)
{
    if (dst == nullptr) {
        DbgPrint(-1, "ReadBuff", "error, pData is 0\n");
        return false;
    }
    if (len < 0)
        return false;
    std::unique_lock<std::mutex> lock(mtxRing);
    if (WaitFilled(lock, waitMs, ReaderTag(tag)) != WAIT_FRAME)
        return false;
    const int r = iReadIdx;
    iReadIdx = (r + 1) % iSlotCount;
    iFilled--;
    bSlotBusy[r] = true;
    const unsigned char* const slot = pSlot[r].get();
    lock.unlock();
    const size_t n = static_cast<size_t>(len < lSlotSize ? len : lSlotSize);
    memcpy(dst, slot, n);
    lock.lock();
    bSlotBusy[r] = false;
    condRead.notify_all();  // the copier may be waiting for this slot
    return true;
}

bool CirBuf::SwapBuff(FrameMemory& buf, long size, int waitMs, unsigned int tag)
{
    if (!buf) {
        DbgPrint(-1, "ReadBuff", "error, pData is 0\n");
        return false;
    }
    std::unique_lock<std::mutex> lock(mtxRing);
    if (size != lSlotSize || lSlotSize <= 0) {
        DbgPrint(-1, "ReadBuff", "buffer of %ld bytes cannot take a slot of %ld bytes\n", size, lSlotSize);
        return false;
    }
    if (WaitFilled(lock, waitMs, ReaderTag(tag)) != WAIT_FRAME)
        return false;
    // A filled slot that is not busy is touched by nobody else: its memory
    // changes hands at once.
    const int r = iReadIdx;
    iReadIdx = (r + 1) % iSlotCount;
    iFilled--;
    pSlot[r].swap(buf);
    return true;
}

bool CirBuf::IsBuffHeadCorrect(unsigned int word, int waitMs, unsigned int tag)
{
    const CirBufHead head = CheckBuffHead(word, waitMs, tag);
    if (head == CIRBUF_HEAD_TIMEOUT)
        DbgPrint(-1, "IsBuffHeadCorrect", "[%s] Read time out wait %dms\n", "IsBuffHeadCorrect", waitMs);
    return head == CIRBUF_HEAD_OK;
}

CirBufHead CirBuf::CheckBuffHead(unsigned int word, int waitMs, unsigned int tag)
{
    std::unique_lock<std::mutex> lock(mtxRing);
    switch (WaitFilled(lock, waitMs, ReaderTag(tag))) {
    case WAIT_TIMEOUT:
        return CIRBUF_HEAD_TIMEOUT;
    case WAIT_ENDED:
        return CIRBUF_HEAD_ENDED;
    case WAIT_FRAME:
        break;
    }
    if (lSlotSize < 4)
        return CIRBUF_HEAD_WRONG;
    // A filled slot is written by nobody until it has been read.
    const unsigned char* p = pSlot[iReadIdx].get();
    const unsigned int head = static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
                              (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
    return head == word ? CIRBUF_HEAD_OK : CIRBUF_HEAD_WRONG;
}

unsigned char* CirBuf::GetWriteBuf(int* count)
{
    std::lock_guard<std::mutex> lock(mtxRing);
    if (count)
        *count = iSlotCount;
    return pSlot[iWriteIdx].get();
}
