/*
 * Simulated cameras of the direct-register set: the profile of a camera class
 * without FPGA (models/direct), built from the same edition and sensor records
 * that the library's classes use. Its builder is one line of the class
 * look-up (SimProfiles.h).
 */
#ifndef EKR_SIMDIRECT_H
#define EKR_SIMDIRECT_H

#include "SimProfiles.h"
#include "common/CameraRecord.h"

struct CameraRecord;
struct DirectFamily;

namespace sim {

// The simulated camera of a direct-register class ("CCameraS818MM_Mini"): its
// product ID and name, no FPGA (the board read answers 0, no DDR), the
// sensor's own thermometer (its raw reading is the camera register the class
// reads, settable with Camera::SetCameraReg), frames framed by the direct
// marks whose size is the window of the column and row start and end
// registers times the bytes of the output the 8/16-bit request chose (16-bit
// samples packed as the controller sends them: CameraProfile::bPacked12In16), paced
// by the larger of the frame and exposure lines times the line length at the
// pixel clock (the PLL's, or 24 MHz in the slow mode). Frames flow while the
// stream is started, the sensor's control word streams and its clock runs.
// Nullopt for a class of no direct-register family.
std::optional<CameraProfile> DirectProfile(const char* pszClass, const ProfileOptions& options = {});

// The record's camera on the direct controller, without FPGA: the board read
// answers 0, no DDR, no fan adjustment, 16-bit samples packed as the
// controller sends them where the record says so.
CameraProfile NoFpgaRecordProfile(const CameraRecord& edition, const ProfileOptions& options);
// The same camera for an edition of a direct-register family (also one on
// another controller: a family whose controller feeds the sensor's clock runs
// its PLL from 48 MHz).
CameraProfile DirectProfileOf(const CameraRecord& edition, const DirectFamily& family,
                              const ProfileOptions& options = {});
// Columns or rows from a start to an end camera register, both counted (0 when
// the end lies before the start): a window that the sensor's registers give.
size_t RegisterSpan(const Camera& cam, uint16_t start, uint16_t end);

} // namespace sim

#endif // EKR_SIMDIRECT_H
