/*
 * Simulated frame-buffer cameras: the profile of a camera class of the
 * frame-buffer families (models/framebuffer, models/setA), built from the same edition and family
 * records that the library's classes use.
 */
#ifndef EKR_SIMFRAMEBUFFER_H
#define EKR_SIMFRAMEBUFFER_H

#include "Sim.h"

struct CameraRecord;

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

// What an edition record says of any simulated camera: product ID and name,
// the link of the host port, the board type, the DDR buffer, thermometer,
// cooler drive and frame format.
CameraProfile ProfileOfRecord(const CameraRecord* edition, bool bUsb3Host);

} // namespace sim

#endif // EKR_SIMFRAMEBUFFER_H
