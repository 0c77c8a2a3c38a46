/*
 * Simulated frame-buffer cameras: the profile of a camera class of the
 * frame-buffer families (models/framebuffer, models/setA), built from the same edition and family
 * records that the library's classes use.
 */
#ifndef EKR_SIMFRAMEBUFFER_H
#define EKR_SIMFRAMEBUFFER_H

#include "Sim.h"
#include "common/CameraRecord.h"

namespace sim {

// Board type of the simulated frame-buffer cameras: its FPGA reports edge and
// level trigger modes.
constexpr uint8_t kFrameBufferBoardType = 192;

// The simulated camera of a frame-buffer camera class ("CCameraS807MC_Pro"):
// its product ID and name, its FPGA with the DDR frame buffer when the edition
// has one, the cooler of the cooled editions, the board thermometer, frames
// paced by the sensor timing that the class programs (VMAX x line length at
// the family's sensor clock) and the link of a USB 3 or USB 2 host port.
// Unknown classes get the default profile of ProfileFor.
CameraProfile FrameBufferProfile(const char* pszClass, bool bUsb3Host = true);

// The profile of a class's product as its edition record describes it: name,
// host port, DDR frame buffer, thermometer, cooler drive, frame layout and
// the sensor clock that paces its frames (from the VMAX and line length that
// the class programs). Shared by the profiles of every skeleton.
CameraProfile EditionProfile(const char* pszClass, const CameraRecord& edition, bool bUsb3Host, int iSensorClkKHz);

} // namespace sim

#endif // EKR_SIMFRAMEBUFFER_H
