// Shared set-up of the public-interface tests: a simulated bus, helpers that
// plug cameras and find the camera ID bound to a camera's port, and a minimal
// camera class for the tests of enumeration, open and dispatch.
#ifndef EKR_TESTS_API_FIXTURE_H
#define EKR_TESTS_API_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CameraBase.h"
#include "CameraFactory.h"
#include "EKRCamera2.h"
#include "ModelFixture.h"
#include "ProductIds.h"
#include "RefusingCamera.h"
#include "ScopedCameraClass.h"
#include "Sim.h"
#include "TestRecords.h"

// A camera class that only opens and closes: every model operation refuses.
// Its product ID is one no device has, so an open succeeds only when the
// interface opens the device that was scanned.
inline constexpr CameraRecord kProbeRecord = [] {
    CameraRecord r = kBareRecord;
    r.pszClass = "CProbeCamera";
    r.pszName = "EKR probe";
    r.pszShortName = "probe";
    r.iMaxWidth = 64;
    r.iMaxHeight = 32;
    return r;
}();
static_assert(CheckCameraRecord(kProbeRecord));

class CProbeCamera : public CRefusingCamera {
public:
    CProbeCamera() { ApplyCameraRecord(*this, kProbeRecord, 0x0001); }
};

inline CCameraBase* NewProbeCamera()
{
    return new CProbeCamera;
}

inline int PidAt(int iPosition)
{
    return PID_cameras[iPosition].usPID;
}

// The model fixture (ModelFixture.h) with the interface tests' helpers.
class ApiTest : public ModelTest {
protected:
    // Plugs a camera of the product ID at table position iPosition.
    sim::Camera* PlugAt(int iPosition, std::vector<uint8_t> vPorts = {}, int iBus = 1);

    // Camera ID bound to the camera's port path, -1 when none.
    static int IdOf(const sim::Camera* pCam) { return CameraIdOf(pCam); }
    // Port path recorded for a scan index by the last enumeration.
    static std::string ScannedPath(int iScanIndex);
    // Whether the slot of the ID holds an open camera object.
    static bool IsOpen(int iCameraID) { return Object(iCameraID) != nullptr; }
};

#endif // EKR_TESTS_API_FIXTURE_H
