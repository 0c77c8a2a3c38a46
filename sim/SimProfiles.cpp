#include "SimProfiles.h"

#include "SimByteReg.h"
#include "SimCamReg.h"
#include "SimCooled.h"
#include "SimCooled820.h"
#include "SimDirect.h"
#include "SimDirect808.h"
#include "SimFrameBuffer.h"
#include "SimFrontEnd.h"
#include "SimLargeSensor.h"
#include "SimOlderFpga.h"
#include "SimPython.h"
#include "Sim819.h"
#include "SimSmallSensor.h"
#include "SimStandby.h"
#include "SimUsb2.h"
#include "SimUsb2Sync.h"
#include "Sim857.h"

namespace sim {

namespace {

// One line per skeleton of models/: its profile builder.
constexpr ProfileBuilder kProfileBuilders[] = {
    Cooled820Profile,   // models/framebuffer: cooled family 820, whose standby is bit 0 of sensor register 0x00
    CooledProfile,      // models/framebuffer: cooled editions, the frame-buffer camera with the sensor's standby gate
    FrameBufferProfile, // models/framebuffer: the standard and DDR editions
    ByteRegProfile,     // models/bytereg: families 822 and 815
    OwnRegisterProfile, // models/camreg: family 853
    StandbyProfile,     // models/standby: the standby set
    LargeSensorProfile, // models/largesensor: the large-sensor set
    OlderFpgaProfile,   // models/olderfpga: the older-FPGA set
    SmallSensorProfile, // models/smallsensor: the small-sensor set
    PythonProfile,      // models/python: the PYTHON-sensor set
    FrontEndProfile,    // models/frontend: family 833, the analog-front-end camera
    Family819Profile,   // models/olderfpga: family 819 on the older-FPGA layer, both boards
    DirectProfile,      // models/direct: the direct-register set (no FPGA)
    Direct808Profile,   // models/bytereg: family 808, the byte-register sensor without FPGA
    Usb2DirectProfile,  // models/direct: the 818 sensor's USB 2.0 editions with the FX2 controller
    Usb2SyncCameraProfile, // models/usb2sync: the synchronous families 854, 855 and 856
    Family857Profile,   // models/usb2sync: family 857, the system-on-chip sensor
};

} // namespace

std::optional<CameraProfile> ClassProfile(const char* pszClass, const ProfileOptions& options)
{
    if (!pszClass)
        return std::nullopt;
    for (ProfileBuilder build : kProfileBuilders)
        if (std::optional<CameraProfile> profile = build(pszClass, options))
            return profile;
    return std::nullopt;
}

bool HasClassProfile(const char* pszClass)
{
    return ClassProfile(pszClass).has_value();
}

} // namespace sim
