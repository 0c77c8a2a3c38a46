// The image read-out every skeleton shares (the body of GetImage),
// parameterised by the edition's frame layout and 16-bit encoding.
#ifndef EKR_IMAGEREADOUT_H
#define EKR_IMAGEREADOUT_H

#include <functional>
#include <mutex>

#include "CameraBase.h"
#include "common/CameraRecord.h"

// The output format, taken in one piece under the camera's register lock.
struct ReadoutFormat {
    int iWidth = 0, iHeight = 0; // output pixels
    int iSoftBin = 1;            // the bin left to the read-out (the frame has iSoftBin x the output size)
    bool bOut16 = false;
    IMAGE_TYPE eType = IMAGE_8BIT;
    bool bRaw = false;
    bool bFlipColumn = false, bFlipRow = false;
    bool bMonoBin = false;
    int iGamma = 50;
    bool bTimeMark = false;
    bool bFirstRowFromBelow = false; // the first row replaced by the next one of its colour
    int iRowFromAbove = -1;          // this row of the frame replaced by the one above it (-1: none; the frames')
    bool bGamma16 = true;            // gamma applies to 16-bit output too
    // The USB 2.0 head: only its four bytes are replaced, by those at byte
    // offset 4 x columns (else the first eight bytes from the row(s) below).
    bool bHeadWordOnly = false;
    // A step over the decoded 16-bit samples (bytes, samples) before anything
    // else touches them (null: none).
    std::function<void(unsigned char*, long long)> fnSamples16;
    // Frames with the USB 2.0 head: video of short exposures, where a frame
    // is delivered only once the next one has arrived with its head too.
    bool bNextHeadCheck = false;
    // The capture whose frames the read takes (the reader's tag), and whether
    // its frames are in this format: false once the format changed after that
    // capture began, or another capture began; the read then takes nothing.
    unsigned int uiTag = 0;
    bool bFramesInFormat = false;
};

// The format of the frames of the capture uiReaderTag names, with the
// camera's flips, gamma and switches as they are now: one view, taken under
// the camera's mtxFrameView (never its register lock, which calls hold
// across requests to the camera).
ReadoutFormat ReadoutFormatOf(const CCameraBase& camera);

// The frame taking of the USB 2.0 head layout: takes the oldest frame of the
// capture tagged tag from the ring into the camera's work buffer (waiting up
// to waitMs), skipping frames whose first word is not the head ("*buf head
// error*") and, with checkNext, frames after which a frame without the head
// arrives, or none with it within 2 x the reader's whole wait + 500 ms
// ("*next buf head error*"). A frame it has taken and waits for the next head
// of is kept when the video ends first (stopped, its format or its capture
// changed), the wait of a reader waiting without limit included; none is
// taken once the camera closes. False once no frame comes.
bool TakeUsb2Frame(CCameraBase& camera, int waitMs, bool checkNext, unsigned int tag);

// Takes the oldest frame of the ring (waiting up to waitMs) and delivers it
// in format f into buf; false when no frame came, the format is not valid for
// the camera, or the output does not fit len bytes.
bool ReadOutImage(CCameraBase& camera, const CameraRecord& record, const ReadoutFormat& f, unsigned char* buf,
                  int len, int waitMs);

// A skeleton's GetImage: one consistent view of the format (ReadoutFormatOf,
// so a change made meanwhile cannot mix old and new values), then
// ReadOutImage.
inline bool ReadOutCurrentImage(CCameraBase& camera, const CameraRecord& record, unsigned char* buf, int len,
                                int waitMs, bool firstRowFromBelow = false, bool gamma16 = true)
{
    ReadoutFormat format = ReadoutFormatOf(camera);
    format.bFirstRowFromBelow = firstRowFromBelow;
    format.bGamma16 = gamma16;
    return ReadOutImage(camera, record, format, buf, len, waitMs);
}

#endif // EKR_IMAGEREADOUT_H
