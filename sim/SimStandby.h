/*
 * Simulated standby cameras: the profile of a camera class of the standby
 * skeleton (models/standby), built from the same edition and
 * family records that the library's classes use. Its builder is one line of
 * the class look-up (SimProfiles.h).
 *
 * Beyond the frame-buffer cameras' behaviour a standby camera
 *  - sends frames only while its sensor is awake: the standby bit of the
 *    sensor's power register clear (and the register at the family's awake
 *    value, where it names one) and its streaming register at the running
 *    value (besides the stream started and the FPGA running);
 *  - reports in FPGA status bit 4 that the FPGA runs in step with the sensor:
 *    set while the FPGA runs and the sensor is awake, unless a fault keeps it
 *    clear for the FPGA's next starts (FailStandbySync);
 *  - measures how long the FPGA's trigger signal was last set, in 20 MHz
 *    ticks, and answers it in FPGA registers 0xD0 to 0xD4;
 *  - has its board type per camera (CameraProfile::ucBoardType: 5 is the fast
 *    board, 160 and above give trigger modes) and a GPS unit when FPGA
 *    register 0x46 says so (CameraProfile::mFpgaInit);
 *  - on request (CutStandbyRows), cuts each row of a frame out of the line
 *    its sensor sends, as its FPGA does: the FPGA drops as many columns as
 *    its column skip (register 0x02, 16 bit) says and passes the frame's
 *    width, so that a test sees which of the sensor's columns a frame
 *    carries.
 */
#ifndef EKR_SIMSTANDBY_H
#define EKR_SIMSTANDBY_H

#include "SimProfiles.h"

namespace sim {

// Board types of the simulated standby cameras: by default a board with edge
// and level trigger modes (a family without triggered read-out gets the plain
// board, kPlainBoardType); the fast board has none.
constexpr uint8_t kStandbyBoardType = 192;
constexpr uint8_t kStandbyFastBoardType = 5;
// FPGA register 0x46 of a GPS unit of the second generation (present, version 1).
constexpr uint8_t kStandbyGpsUnit = 0x03;

// The simulated camera of a standby camera class ("CCameraS824MC_Pro"): product
// ID and name, DDR frame buffer, the cooler through the FPGA's power register,
// frames paced by the sensor timing the class programs, the sensor's standby
// gate and the synchronisation status. Nullopt for a class of no standby
// family.
std::optional<CameraProfile> StandbyProfile(const char* pszClass, const ProfileOptions& options = {});

// The next `starts` starts of the FPGA of a plugged standby camera leave status
// bit 4 clear (the FPGA is not in step). False for other cameras.
bool FailStandbySync(const Camera& camera, int starts);

// From now on the rows of the frames of a plugged standby camera are cut out
// of lines of lineColumns columns (samples of the frame's width, 1 or 2
// bytes): row r of a frame is the FPGA's width of columns of line r from
// the FPGA's column skip on, the lines following each other in the pixel
// pattern (sim::PatternByte); 0 returns to frames whose bytes follow the
// pattern one after the other. False for other cameras.
bool CutStandbyRows(const Camera& camera, int lineColumns);

// The simulated camera of a standby camera class on a board of the given type:
// on a family's fast board whose cooler the FPGA drives there, the cooler
// takes the FPGA's power register (elsewhere the record's drive).
std::optional<CameraProfile> StandbyProfileOnBoard(const char* pszClass, uint8_t board,
                                                   const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMSTANDBY_H
