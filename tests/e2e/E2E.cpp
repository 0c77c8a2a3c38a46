#include "E2E.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "CameraFactory.h"
#include "ClassRow.h"
#include "CameraSlots.h"
#include "ProductIds.h"
#include "common/FrameLayout.h"
#include "TestCamera.h"

namespace {

// The test model sits at the table position of a supported product that no
// shipped class drives.
constexpr int kTestModelPosition = 74;

CCameraBase* NewTestCamera()
{
    return new CTestCamera;
}

// Installed at load, before any test asks the registry for its rows.
const bool g_bTestModelInstalled = RegisterCameraClass(kTestModelPosition, NewTestCamera);

// Settings and log files of the tests go below a fresh home directory.
::testing::Environment* const g_pEnv =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment("ekr-e2e-home-"));

} // namespace

sim::CameraProfile CameraClassRow::Profile() const
{
    if (bTestModel)
        return TestCameraProfile(PID_cameras[iPosition].usPID);
    std::optional<sim::CameraProfile> profile = ProfileOfClass(strClass);
    return profile ? *profile : sim::CameraProfile(); // the failure is recorded: no camera drives the class
}

std::string CameraClassRow::Label() const
{
    if (bTestModel)
        return "TestCamera";
    return strClass.rfind("CCameraS", 0) == 0 ? strClass.substr(8) : strClass;
}

std::vector<CameraClassRow> BuiltCameraClasses()
{
    std::vector<CameraClassRow> vRows;
    std::set<std::string> seen;
    for (int i = 0; i < EKR_PID_COUNT; i++) {
        if (i == kTestModelPosition || !FindCameraClass(i) || !PID_cameras[i].pszClass)
            continue;
        if (seen.insert(PID_cameras[i].pszClass).second)
            vRows.push_back({PID_cameras[i].pszClass, i, false});
    }
    if (g_bTestModelInstalled && FindCameraClass(kTestModelPosition) == NewTestCamera)
        vRows.push_back({"CTestCamera", kTestModelPosition, true});
    return vRows;
}

std::vector<CameraClassRow> RowsToDrive(std::vector<CameraClassRow> vRows)
{
    std::vector<std::string> vClasses;
    for (const CameraClassRow& row : vRows)
        vClasses.push_back(row.strClass);
    std::vector<CameraClassRow> vKept;
    for (CameraClassRow& row : vRows)
        if (row.bTestModel || DrivesClass(row.strClass, vClasses))
            vKept.push_back(std::move(row));
    return vKept;
}

::testing::AssertionResult IsDecodedPatternFrame(RecordSample16 eEncoding, const uint8_t* pData, size_t szBytes,
                                                 int* piCounter, size_t szFromWord)
{
    const size_t szWords = szBytes / 2;
    if (szWords < 8)
        return ::testing::AssertionFailure() << "a frame of " << szBytes << " bytes is too small to check";
    // Find the counter from the first word after the head mark: its pattern
    // byte 4 is either byte of the decoded sample, by the encoding.
    for (int c = 0; c < 256; c++) {
        const uint16_t usCounter = static_cast<uint16_t>(c);
        bool bSame = true;
        for (size_t i = szFromWord; i < szWords - 2 && bSame; i++) {
            const uint16_t usRaw = static_cast<uint16_t>(sim::PatternByte(usCounter, 2 * i) |
                                                         sim::PatternByte(usCounter, 2 * i + 1) << 8);
            bSame = FrameWord(pData, static_cast<long long>(i)) == DecodeSample16(eEncoding, usRaw);
        }
        if (bSame) {
            if (piCounter)
                *piCounter = c;
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no frame of the pattern decodes to these " << szWords << " samples";
}

::testing::AssertionResult IsClassPatternFrame(const std::string& strClass, const uint8_t* pData, size_t szBytes,
                                               int iColumns, int iBytesPerSample, int* piCounter)
{
    RowFacts facts;
    const bool bKnown = FactsOf(strClass, &facts);
    // The USB 2.0 head's 8 bytes are repaired from the same place a row (mono)
    // or two rows (colour) below: they are that copy, and the pattern follows.
    // Families 854 and 855 repair only the head's 4 bytes, from byte offset
    // 4 x width.
    size_t szHead = 4;
    if (bKnown && facts.pRecord->eFrameLayout == RecordFrameLayout::Usb2Head && facts.bHeadWordOnly) {
        const size_t szFrom = 4 * static_cast<size_t>(iColumns);
        if (szBytes >= szFrom + 4 && std::memcmp(pData, pData + szFrom, 4) != 0)
            return ::testing::AssertionFailure() << "the head is not repaired from byte 4 x width";
    } else if (bKnown && facts.pRecord->eFrameLayout == RecordFrameLayout::Usb2Head) {
        szHead = 8;
        const size_t szStep = static_cast<size_t>(iColumns) * static_cast<size_t>(iBytesPerSample) *
                              (facts.pRecord->bColor ? 2 : 1);
        if (szBytes < szStep + 8 || std::memcmp(pData, pData + szStep, 8) != 0)
            return ::testing::AssertionFailure() << "the head is not repaired from the rows below";
    }
    if (bKnown && iBytesPerSample == 2 && facts.pRecord->eSample16 != RecordSample16::LittleEndian)
        return IsDecodedPatternFrame(facts.pRecord->eSample16, pData, szBytes, piCounter, szHead / 2);
    if (!bKnown || !facts.bFirstRowFromBelow)
        return IsPatternFrame(pData, szBytes, piCounter, szHead);
    const size_t szRow = static_cast<size_t>(iColumns) * static_cast<size_t>(iBytesPerSample);
    const size_t szBelow = facts.pRecord->bColor ? 2 : 1;
    if (szBytes < szRow * (szBelow + 1) || std::memcmp(pData, pData + szRow * szBelow, szRow) != 0)
        return ::testing::AssertionFailure() << "the first row is not the next row of its colour";
    return IsPatternFrame(pData, szBytes, piCounter, szRow);
}

std::vector<sim::Camera*> ListedOrder(const std::vector<sim::Camera*>& vCams)
{
    std::vector<sim::Camera*> vListed;
    libusb_context* pCtx = nullptr;
    if (libusb_init(&pCtx) != 0)
        return vListed;
    libusb_device** ppList = nullptr;
    ssize_t lCount = libusb_get_device_list(pCtx, &ppList);
    for (ssize_t i = 0; i < lCount; i++) {
        uint8_t aucPorts[8];
        int iPorts = libusb_get_port_numbers(ppList[i], aucPorts, 8);
        std::vector<uint8_t> vPorts(aucPorts, aucPorts + std::max(iPorts, 0));
        for (sim::Camera* pCam : vCams)
            if (pCam->Plugged() && pCam->BusNumber() == libusb_get_bus_number(ppList[i]) && pCam->Ports() == vPorts)
                vListed.push_back(pCam);
    }
    if (lCount >= 0)
        libusb_free_device_list(ppList, 1);
    libusb_exit(pCtx);
    return vListed;
}

long ImageBytes(int iWidth, int iHeight, EKR_IMG_TYPE eType)
{
    const long lPixels = static_cast<long>(iWidth) * iHeight;
    return eType == EKR_IMG_RGB24 ? lPixels * 3 : eType == EKR_IMG_RAW16 ? lPixels * 2 : lPixels;
}

int TakeExposure(int iCameraID, std::vector<uint8_t>& vImage, EKR_EXPOSURE_STATE* peState)
{
    int iCode = EKRStartExposure(iCameraID, EKR_FALSE);
    if (iCode != EKR_OK)
        return iCode;
    EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
    // Only a hang ends the wait: 10 s beyond the exposure, and 200 ms more
    // per MB of the image (the simulated link carries the largest frames,
    // hundreds of MB, in tens of seconds on a loaded machine).
    long lExposureUs = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EKRGetControlValue(iCameraID, EKR_EXPOSURE, &lExposureUs, &bAuto);
    const int iLimitMs = 10000 + static_cast<int>(lExposureUs / 1000) + static_cast<int>(vImage.size() / 5000);
    WaitFor([&] { return EKRGetExpStatus(iCameraID, &eState) != EKR_OK || eState != EKR_EXP_WORKING; }, iLimitMs);
    *peState = eState;
    if (eState != EKR_EXP_SUCCESS)
        return EKR_ERROR_FAILED;
    return EKRGetDataAfterExp(iCameraID, vImage.data(), static_cast<long>(vImage.size()));
}
