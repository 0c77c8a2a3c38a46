// The image the library should deliver for one of the simulator's frames:
// the frame of the pattern (sim::ExpectedFrame), its marks replaced and its
// 16-bit samples decoded as the class's frame layout says, binned in
// software, flipped and converted to the output format.
#ifndef EKR_TESTS_EXPECTEDIMAGE_H
#define EKR_TESTS_EXPECTEDIMAGE_H

#include <cstdint>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"
#include "common/CameraRecord.h"

// What the read-out makes of a frame.
struct ImageRecipe {
    int iWidth = 0, iHeight = 0; // output pixels
    int iSoftBin = 1;            // the bin left to the read-out (the frame has this x the output size)
    EKR_IMG_TYPE eType = EKR_IMG_RAW8;
    bool bColor = false;
    int iBayerPattern = 0;
    sim::FrameFormat eFrameFormat = sim::FrameFormat::Fpga;
    RecordFrameLayout eLayout = RecordFrameLayout::FpgaMarks;
    RecordSample16 eSample16 = RecordSample16::LittleEndian;
    bool bMonoBin = false; // a colour frame binned as grey
    int iFlip = 0;         // bit 0 reverses every row, bit 1 turns the order of rows over
    bool bFirstRowFromBelow = false; // the first row replaced by the next row of its colour
    bool bHeadWordOnly = false;      // USB 2.0 head: only its 4 bytes replaced, from byte 4 x columns
    int iWbR = 50, iWbB = 50;        // white balance of the read-out's RGB24 tables (50: neutral)
};

std::vector<uint8_t> ExpectedReadout(uint16_t usCounter, const ImageRecipe& recipe);
// The same for a frame of the recipe's size as the camera sent it (its marks
// are replaced as the read-out does).
std::vector<uint8_t> ExpectedReadoutOf(std::vector<uint8_t> frame, const ImageRecipe& recipe);

#endif // EKR_TESTS_EXPECTEDIMAGE_H
