/*
 * Simulated camera of family 808 (models/bytereg/families): the byte-register
 * sensor of families 822 and 815 without FPGA, built from the same edition and
 * family records that the library's class uses. Its builder is one line of the
 * class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMDIRECT808_H
#define EKR_SIMDIRECT808_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a family-808 class ("CCameraS808MM_Mini"): its
// product ID and name, no FPGA (the board read answers 0, no DDR), the board's
// TMP100 on the temperature request, frames framed by the direct marks whose
// size is the sensor's output window (width and height registers) times the
// bytes of the output the 8/16-bit request chose (16-bit samples packed as
// the controller sends them), paced by the sensor's frame length times its
// line. Frames flow while the stream is started and the sensor streams
// (0x0100 = 1). Nullopt for any other class.
std::optional<CameraProfile> Direct808Profile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMDIRECT808_H
