// CirBuf: the two-slot frame ring between the thread that receives frames from USB
// and the application thread that asks for images.
//
// The capture (or trigger) thread hands each received frame to InsertBuff, which
// checks the frame's markers and counters and copies an accepted frame into the next
// free slot on the caller's own thread (it would wait for the copy anyway), so the
// caller may reuse its transfer buffer as soon as it returns. InsertBuffExchange
// makes the same checks and copies nothing: the caller's buffer becomes the slot and
// the slot's former memory becomes the caller's, so the next frame can be received
// at once and a frame in the ring never shares memory with a transfer. A thread with
// a second transfer buffer can also split the copy in two: InsertBuffNoWait hands the
// frame over to the ring's copier thread (InsertBufThd) and returns, and
// WaitInsertDone, called before that buffer is touched again, waits for the copy;
// meanwhile the next frame arrives in the other buffer. A thread with one transfer
// buffer overlaps the copy with the next frame instead: the copier copies in
// blocks, and WaitInsertCopied tells when the front of the buffer, up to a given
// byte, has been copied and may be written again. Readers
// take the oldest slot with ReadBuff (a copy) or SwapBuff (the slot's memory is
// exchanged for the reader's buffer, nothing copied), waiting on the monotonic clock
// when the ring is empty. A full ring refuses new frames; nothing is ever overwritten.
//
// Tags: every frame carries the tag of the capture that made it (the ring's tag
// when it was accepted; ResetCirBuff(tag) empties the ring and gives it a new one).
// A reader names the tag whose frames it wants: it takes no frame of another
// capture, and a wait for its frames ends as soon as the ring serves another tag.
// So a read that began in one capture never takes a frame of the next (a single
// exposure after a video, or video in another format); the camera decides which
// captures share a tag.
//
// Ends: a wait also ends once the capture it waits for has ended (EndCapture:
// no frame of it comes any more) and none of its frames is buffered, and at
// once, frame or not, after Shut (the camera closes). Both are states that
// every wait checks, whenever it begins and for as long as it lasts, so a
// reader that is between two waits when they are set cannot miss them.
//
// Locking: one mutex (mtxRing) guards every count, index, slot pointer and hand-over
// member, and every wait loops on its condition. Slot contents are copied in and out
// without the lock: a slot being copied is marked busy (bSlotBusy) under mtxRing, and
// neither the copier nor a reader touches a busy slot, so a reader and the copier
// work on the two slots at the same time. SwapBuff exchanges only a filled slot that
// is not busy, under mtxRing.
#ifndef CIRBUF_H
#define CIRBUF_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "FrameMemory.h"
#include "ThreadCtrl.h"

// Frame marks on the USB link (16-bit little-endian words unless stated).
constexpr unsigned short FRAME_HEAD_MARK = 0x5A7E;   // FPGA cameras: word 0
constexpr unsigned short FRAME_TAIL_MARK = 0x3CF0;   // FPGA cameras: last word
constexpr unsigned short DIRECT_FRAME_HEAD = 0xAA11; // cameras without FPGA: word 0
constexpr unsigned short DIRECT_FRAME_TAIL = 0x11AA; // cameras without FPGA: last word
constexpr unsigned int USB2_FRAME_HEAD = 0xBB00AA11; // USB 2.0 controller cameras: first 32-bit word

// Results of InsertBuff.
constexpr int CIRBUF_INSERT_OK = 0;       // accepted and copied into a slot
constexpr int CIRBUF_INSERT_REFUSED = 1;  // no frame, ring full, copier busy or not running
constexpr int CIRBUF_INSERT_INVALID = 2;  // a marker or the frame counter is wrong, or the frame does not fit

// A reader's tag meaning "the capture the ring serves when the read begins".
constexpr unsigned int CIRBUF_CURRENT_TAG = ~0u;

// What a wait for the oldest frame's head found (CheckBuffHead).
enum CirBufHead {
    CIRBUF_HEAD_OK,       // the oldest frame starts with the word
    CIRBUF_HEAD_WRONG,    // it does not
    CIRBUF_HEAD_TIMEOUT,  // no frame within the wait
    CIRBUF_HEAD_ENDED     // the capture ended with no frame left, the ring serves another, or it is shut
};

class CirBuf {
public:
    CirBuf(long slotSize, int slotCount);
    ~CirBuf();  // the owner calls StopInstBufThr first
    CirBuf(const CirBuf&) = delete;
    CirBuf& operator=(const CirBuf&) = delete;

    bool StartInstBufThr();
    void StopInstBufThr();
    // Empties the ring; its tag stays.
    void ResetCirBuff();
    // Empties the ring and tags the frames accepted from now on with tag
    // (CIRBUF_CURRENT_TAG: the tag stays); readers waiting for another tag's
    // frames give up. A new tag is a capture that goes on until EndCapture.
    void ResetCirBuff(unsigned int tag);
    // The capture the ring serves brings no frame any more: a wait for its
    // frames ends once none is buffered, now and later.
    void EndCapture();
    // The capture the ring serves goes on after all (restarted, with its tag
    // and the frames it left).
    void ResumeCapture();
    // Every wait ends at once and every later read finds nothing (the camera
    // closes); Shut(false) serves readers again.
    void Shut(bool shut = true);
    // Whether the ring is shut (the camera closes).
    bool IsShut();

    // Indexes are in 16-bit words from the start of buf; a mark or index of 0 means
    // no check (countIdx0 and countIdx1 must both be non-zero to compare counters).
    int InsertBuff(unsigned char* buf, int len, unsigned short headMark, int headIdx, unsigned short tailMark,
                   int tailIdx, int countIdx0, int countIdx1);
    // The same checks and hand-over as InsertBuff, without waiting for the copy:
    // on CIRBUF_INSERT_OK the copier reads buf until WaitInsertDone has returned,
    // so the caller neither writes nor frees it before. Another frame is refused
    // until then.
    int InsertBuffNoWait(unsigned char* buf, int len, unsigned short headMark, int headIdx, unsigned short tailMark,
                         int tailIdx, int countIdx0, int countIdx1);
    // The same checks as InsertBuff, without a copy: on CIRBUF_INSERT_OK the
    // frame's memory buf (exactly GetSlotSize() bytes) has become the next free
    // slot, and buf holds that slot's former memory instead (its contents are
    // stale).
    // beforeRead, when given, runs on the frame before any reader can take it
    // (it may read it; the frame is no longer the caller's afterwards). On any
    // other result buf is unchanged and still holds the frame. A buffer of
    // another size is refused.
    int InsertBuffExchange(FrameMemory& buf, long size, int len, unsigned short headMark, int headIdx,
                           unsigned short tailMark, int tailIdx, int countIdx0, int countIdx1,
                           const std::function<void(unsigned char*)>& beforeRead = {});
    // Waits until the frame handed over by InsertBuffNoWait has been copied into a
    // slot; true at once when none is handed over. False when the copier had left
    // and the frame was not taken.
    bool WaitInsertDone();
    // Waits until the frame handed over by InsertBuffNoWait has been copied up
    // to (not including) byte `bytes`: the caller may then write into
    // buf[0, bytes) while the copier still reads the rest. True at once when no
    // frame is handed over; false when the copier had left without taking it
    // (the frame is not in the ring and the buffer is the caller's again).
    bool WaitInsertCopied(long long bytes);
    // The readers below take or look at the oldest frame only when it carries
    // tag; they return false at once when it carries another, when the ring
    // serves another tag, when the capture ended and left no frame, or when
    // the ring is shut (also during their wait).
    // Copies up to len bytes (at most the slot size) of the oldest frame into dst
    // and consumes its slot. waitMs -1 waits without limit. spare is unused.
    bool ReadBuff(unsigned char* dst, int len, int waitMs, unsigned char** spare = nullptr,
                  unsigned int tag = CIRBUF_CURRENT_TAG);
    // Takes the oldest frame without copying it: buf, a buffer of exactly
    // GetSlotSize() bytes, becomes the memory of that slot, and buf holds the
    // slot's former memory instead, which holds the frame. False, and buf
    // unchanged, for another size, no buffer, or when no frame comes within
    // waitMs (-1 waits without limit).
    bool SwapBuff(FrameMemory& buf, long size, int waitMs, unsigned int tag = CIRBUF_CURRENT_TAG);
    // Whether the oldest frame's first 32-bit little-endian word equals word; the
    // frame stays in the ring. Waits up to waitMs (-1 without limit) counted
    // from the call.
    bool IsBuffHeadCorrect(unsigned int word, int waitMs, unsigned int tag = CIRBUF_CURRENT_TAG);
    // The same check, telling a time-out apart from a wrong head and from a
    // wait that ended (see above); logs nothing.
    CirBufHead CheckBuffHead(unsigned int word, int waitMs, unsigned int tag);
    unsigned char* GetWriteBuf(int* count);

    // The copier thread body (installed in thrInsert).
    static void InsertBufThd(std::atomic<bool>* run, void* ring);

    long GetSlotSize() const { return lSlotSize; }

private:
    enum { MAX_SLOTS = 2 };

    enum WaitResult { WAIT_FRAME, WAIT_TIMEOUT, WAIT_ENDED };
    // Waits up to waitMs (-1 without limit) until the oldest slot is filled and
    // not busy; WAIT_FRAME only when that frame carries tag (resolved by the
    // caller), WAIT_ENDED when the ring is shut, serves another tag, or its
    // capture ended with no frame left.
    WaitResult WaitFilled(std::unique_lock<std::mutex>& lock, int waitMs, unsigned int tag);
    unsigned int ReaderTag(unsigned int tag) const { return tag == CIRBUF_CURRENT_TAG ? uiTag : tag; }
    // With mtxRing held: the checks of an insert; on CIRBUF_INSERT_OK the frame
    // may be copied into the write slot.
    int AcceptFrame(const unsigned char* buf, int len, unsigned short headMark, int headIdx, unsigned short tailMark,
                    int tailIdx, int countIdx0, int countIdx1);
    // With mtxRing held (released during the copy): copies an accepted frame
    // into the write slot once no reader holds it, and fills the slot unless
    // the ring was reset meanwhile.
    // With progress, the copy goes in blocks and llCopied follows it (for
    // WaitInsertCopied).
    void CopyIntoSlot(std::unique_lock<std::mutex>& lock, const unsigned char* frame, size_t len, bool progress = false);
    int CheckFrame(const unsigned char* buf, int len) const;

    int iReadIdx;
    ThreadCtrl thrInsert;
    long lSlotSize;
    FrameMemory pSlot[MAX_SLOTS];
    unsigned char* pPending;
    unsigned short usHeadMark, usTailMark;
    int iHeadIdx, iTailIdx;
    int iCountIdx0, iCountIdx1;
    bool bFrameValid;
    int iFrameLen;
    long long llCopied;                 // bytes of the handed-over frame copied so far
    int iFilled;
    bool bCopying;
    int iWriteIdx;
    std::mutex mtxRing;                 // guards every member above and below except the slot contents
    std::condition_variable condRead;   // a slot was filled or freed, or readers are woken
    std::condition_variable condInsert; // a frame was handed over, or the copier is asked to stop
    std::condition_variable condCopied; // the copier finished with the handed-over frame, or left
    bool bSlotBusy[MAX_SLOTS];          // the slot is being copied in or out
    int iSlotCount;

    unsigned int uiGeneration;  // bumped by ResetCirBuff: copies and reads begun before it are discarded
    unsigned int uiTag;         // tag of the frames accepted now
    unsigned int uiSlotTag[MAX_SLOTS]; // tag of the frame each filled slot holds
    bool bCaptureEnded;         // no frame of the capture tagged uiTag comes any more
    bool bShut;                 // every read ends at once
    bool bCopierRunning;        // the copier was started and has not left its loop
    bool bStopCopier;           // StopInstBufThr asked the copier to leave
};

#endif // CIRBUF_H
