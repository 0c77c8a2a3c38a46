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
    Cooled820Profile,   // models/framebuffer: cooled family 820, standby in bit 0 of sensor register 0x00
    CooledProfile,      // models/framebuffer: the cooled editions, with the sensor's standby gate
    FrameBufferProfile, // models/framebuffer: the standard and DDR editions
    ByteRegProfile,     // models/bytereg: families 822 and 815
    OwnRegisterProfile, // models/camreg: family 853
    StandbyProfile,     // models/standby: its families
    LargeSensorProfile, // models/largesensor: its families
    OlderFpgaProfile,   // models/olderfpga: its families but 819
    SmallSensorProfile, // models/smallsensor: its families, the small-resolution protocol's too
    PythonProfile,      // models/python: family 803
    FrontEndProfile,    // models/frontend: family 833, the analog-front-end camera
    Family819Profile,   // models/olderfpga: family 819 on the older-FPGA layer, both boards
    DirectProfile,      // models/direct: family 818's Mini and S editions (no FPGA)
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
