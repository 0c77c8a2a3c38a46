// Family 851 camera: the older-FPGA layer with the family's record
// (Family851Data.h) and the little its sensor does beyond the records:
//   - the high-speed switch in 8-bit output loads the other mode table,
//     which takes a new region: capture stops and starts again around the
//     region, the offset and the start put back, in that order; with 16-bit
//     output only the flag is stored (16-bit output always runs the 12-bit
//     read-out);
//   - the long-frame block for exposures much longer than the frame,
//     written with the frame length and start line.
// (Its on-chip thermometer is the layer's, from the record.)
#include "olderfpga/OlderFpgaEdition.h"
#include "olderfpga/families/Family851Data.h"

template <class TBase>
class CCamera851 : public COlderFpgaCamera<TBase> {
    using Layer = COlderFpgaCamera<TBase>;

public:
    using Layer::Layer;

    bool SetHighSpeedMode(bool on) override
    {
        return this->SwitchHighSpeedAround(on, [] {}, [this] { this->SetBrightness(this->iBrightness); });
    }

protected:
    void ProgramFrameExtras(const OlderFpgaShutter& shutter, long long rows) override
    {
        const family851::LongFrame block =
            family851::LongFrameOf(this->lExposure, this->iFrameTimeUs, shutter.llVmax, rows);
        if (block.bOn) {
            this->WriteSensorList(family851::kLongFrameFixed);
            this->WriteSensor16(family851::kLongFrameA1, static_cast<unsigned int>(block.iA));
            this->WriteSensor16(family851::kLongFrameB1, static_cast<unsigned int>(block.iB));
            this->WriteSensor16(family851::kLongFrameA2, static_cast<unsigned int>(block.iA));
            this->WriteSensor(family851::kLongFrameB2Low, static_cast<unsigned char>(block.iB & 0xFF));
        }
        this->WriteSensor(family851::kLongFrameFlag, block.bOn ? 1 : 0);
    }
};

EKR_OLDERFPGA_EDITION(CCameraS851MC, family851::kFamily, family851::kMC, CCamera851)
