/*
 * Simulated family-819 cameras (models/olderfpga/families/Family819Data.h): the
 * profile of each of the seven classes, built from the same edition records the
 * library's classes use, on either board generation.
 */
#ifndef EKR_SIM819_H
#define EKR_SIM819_H

#include "SimProfiles.h"
#include "common/CameraRecord.h"

namespace sim {

// Firmware bytes of the two boards.
constexpr uint8_t k819OldBoardFirmware = 0x11;
constexpr uint8_t k819NewBoardFirmware = 0x12;

// The board a class's simulated camera has unless a test changes the
// profile's firmware byte: the editions whose differences live on the new
// board (the frame buffer, the Mini's clock and wait mode) get it, the plain
// and cooled editions the old board, so that both boards run end to end.
uint8_t Default819Firmware(const CameraRecord& edition);

// The simulated camera of a family-819 class ("CCameraS819MM"): its product
// ID and name, the board whose firmware byte the profile carries (changing
// ucFirmwareVersion before plugging changes the board), the cooler of the
// cooled editions, the DDR frame buffer of the Pro editions, a board without
// trigger input, the Mini on a USB 2 link.
//   - Old board: frames flow while the stream is started and sensor 0x0200
//     and 0x212 are 0, paced by the sensor's frame length x line length at
//     the clock its registers select (0x292 = 5: 13920 kHz, else 74250 kHz);
//     16-bit frames while FPGA register 0x01 has bit 4 set.
//   - New board: frames flow while the stream is started, the FPGA's stop
//     bit is clear and sensor 0x0200 is 0, paced by the FPGA's VMAX x HMAX
//     at the edition's clock; the FPGA's trigger mode sends one frame per
//     falling edge of the trigger signal.
// The sensor clock's stop request stops no frames. Empty for any other class.
std::optional<CameraProfile> Family819Profile(const char* pszClass, const ProfileOptions& options = {});

// The same camera on the board of the firmware byte: on the old board the
// FPGA holds no frame (status bit 2 stays clear and nothing is sent again),
// also in the editions whose new board has the frame buffer.
std::optional<CameraProfile> Family819ProfileOnBoard(const char* pszClass, uint8_t firmware,
                                                     const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIM819_H
