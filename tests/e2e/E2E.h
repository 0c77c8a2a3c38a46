// End-to-end tests: applications' view of the library. Everything goes through
// the public interface (EKRCamera2.h) against simulated cameras; the only
// internal things used are the registry of camera classes (to know which
// classes are built) and the port-path bindings (to tell which camera ID sits
// on which simulated port).
#ifndef EKR_TESTS_E2E_H
#define EKR_TESTS_E2E_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "ModelFixture.h"
#include "Sim.h"
#include "TestUtil.h"
#include "common/CameraRecord.h"

// One camera class the library is built with: its name, the table position
// that selects it and the simulated camera that it drives.
struct CameraClassRow {
    std::string strClass;  // "CCameraS807MC_Pro", or "CTestCamera"
    int iPosition;         // first table position whose factory creates it
    bool bTestModel;       // the test model of tests/common, not a shipped class

    // The class's simulated camera (the simulator's profile look-up); a class
    // without one fails the test with "no simulator profile for CLASS".
    sim::CameraProfile Profile() const;
    std::string Label() const; // a test name: "807MC_Pro", "TestCamera"
};

// Every camera class registered in the product-ID table, each once, shipped
// classes first in table order, the test model (installed by these tests at
// its free table position) last.
std::vector<CameraClassRow> BuiltCameraClasses();

// The rows that the per-class tests drive: all of them, or, where the
// environment sets EKR_ONE_CLASS_PER_FAMILY (the sanitizer build's tests,
// which run several times slower), the first class of each model family
// (the digits after "CCameraS") and the test model. A family's editions
// share its code and differ in tables, which the plain build's run covers.
std::vector<CameraClassRow> RowsToDrive(std::vector<CameraClassRow> vRows);

// The same for 16-bit samples that the class decodes from the link's
// encoding (the pattern's words decoded, the marks' words not checked: the
// words before szFromWord and the last two).
::testing::AssertionResult IsDecodedPatternFrame(RecordSample16 eEncoding, const uint8_t* pData, size_t szBytes,
                                                 int* piCounter = nullptr, size_t szFromWord = 2);
// The same for a raw image of iColumns pixels a row (iBytesPerSample each)
// as a class delivers it: where the class's read-out replaces the first row
// by the next row of its colour, that row is such a copy and the rest the
// pattern; where it repairs the USB 2.0 head, its 8 bytes are such a copy
// (families 854 and 855: its 4 bytes, copied from byte offset 4 x width).
::testing::AssertionResult IsClassPatternFrame(const std::string& strClass, const uint8_t* pData, size_t szBytes,
                                               int iColumns, int iBytesPerSample = 1, int* piCounter = nullptr);

// The cameras in the order in which a libusb context that starts now lists
// them (the order of Bus::Present, or by default the reverse port-path order).
std::vector<sim::Camera*> ListedOrder(const std::vector<sim::Camera*>& vCams);

// Bytes of one image of the region and format.
long ImageBytes(int iWidth, int iHeight, EKR_IMG_TYPE eType);

// Runs a single exposure to its end and reads it into vImage (sized to the
// image); the state seen at the end goes to *peState.
int TakeExposure(int iCameraID, std::vector<uint8_t>& vImage, EKR_EXPOSURE_STATE* peState);

// A fresh simulated bus for every test; every camera is closed and every ID
// freed after it (the model fixture, ModelFixture.h: Plug, PlugClass,
// OpenClass, FreshBus, control, format and register helpers).
class E2ETest : public ModelTest {};

#endif // EKR_TESTS_E2E_H
