// Shared set-up of the frame-buffer camera tests: the model fixture
// (ModelFixture.h: a fresh simulated bus per test, an edition's simulated
// camera opened and initialised through the public interface, control, format
// and capture helpers, register readers) with a fresh home directory per test,
// the skeleton's values of the camera object and the expected images of the
// simulator's frames.
#ifndef EKR_TESTS_FRAMEBUFFERFIXTURE_H
#define EKR_TESTS_FRAMEBUFFERFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CameraBase.h"
#include "EKRCamera2.h"
#include "ModelFixture.h"
#include "Sim.h"

// The timing values that the skeleton keeps per camera object.
struct SkeletonValues {
    int iMaxDataSize;
    int iBlankLineOffset;
    int iFPGASkipLine;
    int iFrameLengthPkgMin;
};

// What the camera delivers for one format: the output size and how the
// frame on the link relates to it.
struct ImageGeometry {
    int iWidth;   // output pixels
    int iHeight;
    int iBin;
    int iSoftBin; // the bin left to the read-out (hardware bin: iBin / 2)
    EKR_IMG_TYPE eType;
    bool bColor;
};

// The counter (0..255: the pixel pattern repeats with it) whose expected image
// equals image, or -1. The counters before next are tried first.
int MatchingCounter(const std::vector<uint8_t>& image, const ImageGeometry& g, int next = 0);

class FrameBufferTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs the simulated camera of an edition class, enumerates, opens and
    // initialises it; returns its camera ID (and keeps it in iId), -1 on failure.
    int OpenEdition(const char* pszClass, bool bUsb3Host = true) { return OpenClass(pszClass, {bUsb3Host}); }
    // Plugs one more simulated camera without opening it.
    sim::Camera* PlugEdition(const char* pszClass, bool bUsb3Host = true) { return PlugClass(pszClass, {bUsb3Host}); }
    // Opens the edition on a USB 3 or USB 2 host port unless the camera opened
    // last is that one; false when it cannot be opened.
    bool Use(const char* pszClass, bool bUsb3 = true)
    {
        if (iId >= 0 && strUsedClass == pszClass && bUsedUsb3 == bUsb3)
            return true;
        if (iId >= 0)
            EKRCloseCamera(iId);
        strUsedClass = pszClass;
        bUsedUsb3 = bUsb3;
        return OpenEdition(pszClass, bUsb3) >= 0;
    }

    SkeletonValues Skeleton() const;

    // Plugs the edition's simulated camera on a fresh bus and opens it
    // without initialising it, its request log cleared: the test runs the
    // start-up itself (Object()->InitCamera()) and reads what it sent. False
    // when the camera cannot be opened.
    bool OpenForStartUp(const char* pszClass, bool bUsb3Host = true);
    // The start-up of the edition's camera so opened (InitCamera): its
    // register writes (WriteLog) and, in *pClosing, the index of the first
    // write after the FPGA's unity channel gains, where every skeleton's
    // closing steps begin. Empty (with a failure) when the camera cannot be
    // opened or started.
    std::vector<std::string> StartUpWrites(const char* pszClass, bool bUsb3Host, int* pClosing);

    // The register writes since the last ClearLog, in order, as "F10=3"
    // (FPGA) and "S3001=1" (sensor); the sensor's writes are those of
    // sensorRequest, marked sensorMark.
    std::vector<std::string> WriteLog(uint8_t sensorRequest = sim::kReqWriteReg8, char sensorMark = 'S') const;
    // The FPGA's wait and trigger modes after each write of its control
    // register since the last ClearLog, in order: "WT", "W-", "-T" or "--".
    std::vector<std::string> WaitTriggerWrites() const;

    // Whether image is one of the simulator's frames as the camera delivers it.
    bool IsFrame(const std::vector<uint8_t>& image, const ImageGeometry& g) const
    {
        return MatchingCounter(image, g, pSim->NextFrameCounter()) >= 0;
    }

    std::string strHome;

private:
    std::string strUsedClass;
    bool bUsedUsb3 = true;
};

// The frame the simulator sends (columns x rows samples of 1 or 2 bytes, its
// pixels made with counter), with the head and tail marks replaced as the
// read-out does: by the 4 bytes at the same place two rows further in on
// colour sensors, one row on mono sensors, or next to them in the same row
// when the frame has too few rows.
std::vector<uint8_t> RepairedFrame(uint16_t counter, int columns, int rows, int bytesPerSample, bool colour);

// Index of the first entry of a write log equal to s at or after from; -1
// when none.
int IndexOf(const std::vector<std::string>& log, const std::string& s, int from = 0);
// The registers named ("S3014", "F13": a write log's entries up to the "=")
// in the order of their writes at or after from, a run of writes to one
// register counted once.
std::vector<std::string> WrittenInOrder(const std::vector<std::string>& log, int from,
                                        const std::vector<std::string>& regs);
// The entries of a write log at or after from that start with prefix
// ("S3000="), in order.
std::vector<std::string> WritesOf(const std::vector<std::string>& log, const std::string& prefix, int from = 0);

// The names of the controls that camera id offers, in list order.
std::vector<std::string> ControlNames(int id);
// The caps of the control of that type; false when the camera does not offer it.
bool FindCaps(int id, EKR_CONTROL_TYPE type, _EKR_CONTROL_CAPS* caps);
// Whether names holds name.
bool Has(const std::vector<std::string>& names, const char* name);

// The caps a control should report; a negative lDefault is not checked.
struct ControlRange {
    EKR_CONTROL_TYPE type;
    long lMin, lMax, lDefault;
    bool bAuto;
};
// Checks that camera id offers each control with its range.
void ExpectRanges(int id, const std::vector<ControlRange>& ranges);

// The image the camera should deliver for a frame made with counter.
std::vector<uint8_t> ExpectedImage(uint16_t counter, const ImageGeometry& g);


#endif // EKR_TESTS_FRAMEBUFFERFIXTURE_H
