/*
 * Simulated frame-buffer cameras: the profile of a camera class of the
 * frame-buffer families (models/framebuffer), built from the same edition and
 * family records that the library's classes use.
 * Its builder is one line of the class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMFRAMEBUFFER_H
#define EKR_SIMFRAMEBUFFER_H

#include "SimProfiles.h"
#include "common/CameraRecord.h"

namespace sim {

// Board types of the simulated frame-buffer cameras. The library offers the
// trigger camera modes that the board type reports (160 and up: edge modes,
// 192 and up: level modes too), so a family with a trigger read-out gets a
// board that reports edge and level modes and one without gets a board that
// reports none (and, like the trigger board, no fan-speed controls).
constexpr uint8_t kTriggerBoardType = 192;
constexpr uint8_t kPlainBoardType = 4;

// The simulated camera of a frame-buffer camera class ("CCameraS807MC_Pro"):
// its product ID and name, its USB controller, its FPGA with the DDR frame
// buffer when the edition has one, the board of the family's trigger read-out,
// the cooler of the cooled editions, the board thermometer, the frame layout,
// frames paced by the sensor timing that the class programs (VMAX x line
// length at the family's sensor clock) and the link of a USB 3 or USB 2 host
// port. Nullopt for a class of no frame-buffer family.
std::optional<CameraProfile> FrameBufferProfile(const char* pszClass, const ProfileOptions& options = {});

// What an edition record says of its simulated camera, for the builders of
// every skeleton: product ID and name, USB controller, the DDR frame buffer,
// thermometer, cooler drive, frame layout and the host port; frames paced by
// the VMAX and line length the class programs.
CameraProfile RecordProfile(const CameraRecord& edition, const ProfileOptions& options);

} // namespace sim

#endif // EKR_SIMFRAMEBUFFER_H
