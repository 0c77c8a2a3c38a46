// The end-to-end row of every camera class that has an edition record: one
// simulated camera of the class is plugged, opened and initialised, then the
// row's cases run on it one after the other, each through the public
// interface only (the simulator's registers and request log are read to see
// what the library did). Cases live in files of their own and register
// themselves with EKR_ROW_CASE; a failure names the class and the case.
//
// What a case expects of a class is taken from the class's records (the
// edition record and its skeleton's family record), never from its name, so
// that classes added later get the whole row by registering.
#ifndef EKR_TESTS_CLASSROW_H
#define EKR_TESTS_CLASSROW_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "E2E.h"
#include "common/CameraRecord.h"
#include "common/RegEntry.h"

// A sensor register table that a class writes at start-up or on a mode
// change, and the request its rows go out with (kReqWriteReg8 carries the
// value's low byte, kReqWriteReg16 all of it).
struct RowTable {
    std::string strName;
    RegList list;
    uint8_t bRequest = sim::kReqWriteReg8;
};

// What the row needs to know of a class, from its records.
struct RowFacts {
    const CameraRecord* pRecord = nullptr;
    // Region rules: sensor columns and rows of a region must be multiples of
    // these; the start column and row are rounded down to multiples of these.
    int iColumnAlign = 1, iRowAlign = 1;
    int iStartXAlign = 1, iStartYAlign = 1;
    // The sensor registers of the window start (16 bits, low byte first; -1: none).
    int iStartXReg = -1, iStartYReg = -1;
    bool bTriggerReadout = false;   // the board delivers triggered frames
    long lLongExposureUs = 0;       // the shortest exposure on the long-exposure path (0: none)
    bool bWaitModeBySetter = true;  // setting such an exposure switches the FPGA's wait mode (else the capture thread does)
    bool bWaitModeShowsPath = true; // the FPGA's wait mode is on only on the long-exposure path (else it stays on)
    bool bWaitModeOnLongPath = true; // the long-exposure path turns the wait mode on (else the trigger signal alone holds it, or the host only sleeps)
    bool bFirstFrameDropped = false; // the first frame after a start never reaches the application
    bool bSensorBinsEven = false;    // the sensor bins 2 x 2 at bins 2 and 4 (frames arrive at half the bin)
    bool bFirstRowFromBelow = false; // the read-out replaces the first row by the next row of its colour
    bool bHeadWordOnly = false;      // the read-out replaces only the USB 2.0 head's 4 bytes (from byte 4 x columns)
    bool bFanSwitch = true;          // a cooled class's controller switches the fan (firmware 48 and later)
    bool bFpgaFrameSize = true;      // an FPGA holds the frame's width and height (else only the sensor's window tells it)
    bool bSoftwareWB = false;        // white balance is the read-out's RGB24 tables (else the camera's gains)
    bool bNoOffsetRegister = false;    // the sensor has no register for the offset: a set answers EKR_ERROR_FAILED and changes nothing
    // The family record's name ("812"), and the sensor tables the class
    // writes at start-up and on its mode changes (its records' start-up and
    // read-out mode tables; the edition's where it has its own).
    const char* pszFamily = nullptr;
    std::vector<RowTable> vTables;
};

// The facts of a class; false when no record describes it.
bool FactsOf(const std::string& strClass, RowFacts* pFacts);

// A skeleton's part of the facts: when the class is one of the skeleton's
// editions, fills *pFacts (which holds the edition record) from the family
// record and returns true.
using RowFactsFn = bool (*)(const std::string& strClass, const CameraRecord& edition, RowFacts* pFacts);
bool RegisterRowFacts(RowFactsFn fn);

// Defines a skeleton's facts, in a file of its own: EKR_ROW_FACTS(Standby) { ... }
#define EKR_ROW_FACTS(name)                                                                                 \
    static bool RowFacts_##name(const std::string& strClass, [[maybe_unused]] const CameraRecord& edition, \
                                RowFacts* pFacts);                                                          \
    static const bool g_bRowFacts_##name = RegisterRowFacts(RowFacts_##name);                               \
    static bool RowFacts_##name(const std::string& strClass, [[maybe_unused]] const CameraRecord& edition, \
                                RowFacts* pFacts)

// One output format: region size in output pixels, bin and image type, and
// the read-out options that change the image.
struct Shot {
    int iWidth = 0, iHeight = 0, iBin = 1;
    EKR_IMG_TYPE eType = EKR_IMG_RAW8;
    bool bMonoBin = false;
    int iFlip = 0; // EKR_FLIP: bit 0 reverses every row, bit 1 swaps rows top to bottom
};

// The camera a row runs on.
struct RowCamera {
    CameraClassRow row;
    RowFacts facts;
    sim::Bus* pBus = nullptr;
    sim::Camera* pSim = nullptr;
    int id = -1;
    _EKR_CAMERA_INFO info{};

    const CameraRecord& Record() const { return *facts.pRecord; }
    bool Offers(EKR_IMG_TYPE eType) const;
    std::vector<int> Bins() const;
    // The bin of the frames as they arrive (the rest is binned by the read-out).
    int FrameBin(int iBin) const { return facts.bSensorBinsEven && iBin % 2 == 0 ? iBin / 2 : iBin; }
    std::vector<EKR_IMG_TYPE> Types() const;
    // Whether the control is listed, and its caps.
    bool Lists(EKR_CONTROL_TYPE eControl, _EKR_CONTROL_CAPS* pCaps = nullptr) const;

    long Control(EKR_CONTROL_TYPE eControl, EKR_BOOL* pbAuto = nullptr) const;
    // Sets a control; a refusal is a test failure.
    void SetControl(EKR_CONTROL_TYPE eControl, long lValue, bool bAuto = false) const;
    // Sets the region and format and then the start (output pixels).
    void SetFormat(const Shot& shot, int iStartX = -1, int iStartY = -1) const;

    // The full frame of the class at a bin, as the largest region its rules accept.
    Shot FullFrame(int iBin, EKR_IMG_TYPE eType) const;
    // A small region away from every edge that its rules accept at a bin, and
    // its start in output pixels.
    Shot SmallRegion(int iBin, EKR_IMG_TYPE eType, int* piStartX, int* piStartY) const;

    // Bytes of one image of the shot.
    static size_t Bytes(const Shot& shot);
    // The image the class delivers for the simulator's frame with this counter.
    std::vector<uint8_t> ExpectedImage(uint16_t usCounter, const Shot& shot) const;
    // Whether image is one of the simulator's frames with a counter from
    // usFirst to usLast (modulo 256), as the class delivers it; the counter
    // found goes to *piCounter (modulo 256) and *pusFrame (the simulator's).
    ::testing::AssertionResult IsImageOf(const std::vector<uint8_t>& vImage, const Shot& shot, uint16_t usFirst,
                                         uint16_t usLast, int* piCounter = nullptr,
                                         uint16_t* pusFrame = nullptr) const;

    // A single exposure in the current format, read and checked against the
    // simulator's frames (vImage receives it).
    ::testing::AssertionResult Expose(const Shot& shot, std::vector<uint8_t>* pvImage = nullptr,
                                      int* piCounter = nullptr) const;
    // The next video image (waits long enough only to end a hang).
    ::testing::AssertionResult NextVideoImage(const Shot& shot, std::vector<uint8_t>* pvImage,
                                              int* piCounter) const;
    // The simulator's counter of the frame the last video image was, where
    // that image was recognised.
    mutable uint16_t usVideoLastFrame = 0;
    mutable bool bVideoReadMark = false;
    // Stops capture, returns to free run, bin 1 full frame RAW8, the
    // defaults of the read-out options: what every case starts from.
    void Reset() const;
};

using RowCaseFn = void (*)(RowCamera&);

// Registers a case of the row (cases run in rising order).
bool RegisterRowCase(int iOrder, const char* pszName, RowCaseFn fn);

// Defines a case: EKR_ROW_CASE(30, Formats) { ... cam ... }
#define EKR_ROW_CASE(order, name)                                                        \
    static void RowCase_##name(RowCamera& cam);                                          \
    static const bool g_bRowCase_##name = RegisterRowCase(order, #name, RowCase_##name); \
    static void RowCase_##name(RowCamera& cam)

// The first class in table order (among those with records) that passes the
// test: cases that run on one class only take it from here.
bool IsFirstClassWhere(const RowCamera& cam, bool (*pred)(const RowFacts&));

#endif // EKR_TESTS_CLASSROW_H
