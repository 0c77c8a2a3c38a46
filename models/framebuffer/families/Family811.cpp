// Family 811 cameras: the two editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family811Data.h, the few steps
// the records cannot express, and their registration with the product-ID
// dispatch.
//
// Steps of its own (its sensor clamp, open while video runs and closed for
// single exposures, is the skeleton's, from the family record):
//   - the FPGA's ADC width follows the stored high-speed flag alone, in every
//     read-out and for both output widths.
//   - hardware bin needs an FPGA frame width that is a multiple of 12 and an
//     even frame height.
//   - without the DDR buffer the bandwidth is capped (and the cap stored): on
//     a USB 3 host at 70 % with 16-bit output, else at 93 % in high-speed
//     mode; on a USB 2 host at 52 %.
#include "EKRLog.h"
#include "framebuffer/families/Family811Data.h"
#include "framebuffer/FrameBufferEdition.h"

template <class TBase>
class CCamera811 : public CFrameBufferCamera<TBase> {
public:
    CCamera811(const FrameBufferFamily& family, const CameraRecord& edition)
        : CFrameBufferCamera<TBase>(family, edition)
    {
    }

protected:
    ADC_BIT OutputAdc(bool) override
    {
        return this->bHighSpeed ? ADC_BIT_LOW : ADC_BIT_HIGH;
    }

    bool CheckResolution(int width, int height, int bin, IMAGE_TYPE) const override
    {
        if (!this->bHardwareBin || (bin != 2 && bin != 4))
            return true;
        const int s = bin / 2;
        const int w = s * width;
        const int h = s * height;
        if (w % family811::kHardBinFpgaWidthAlign == 0 && h % 2 == 0)
            return true;
        DbgPrint(-1, "SetResolution",
                 "Failed to set width: %d, height: %d. When hardware bin set, the width must be multiple of 24, "
                 "height must be multiple of 4\n",
                 w, h);
        return false;
    }

    int CapBandwidth(int percent) override
    {
        if (this->bDDREnable)
            return percent;
        int cap = family811::kCapUsb2;
        if (this->bUSB3Host)
            cap = this->bOutput16Bits ? family811::kCapUsb3Output16
                                      : (this->bHighSpeed ? family811::kCapUsb3HighSpeed : percent);
        return percent < cap ? percent : cap;
    }
};

EKR_FRAMEBUFFER_EDITION(CCameraS811MC_Pro, family811::kFamily, family811::kMC_Pro, CCamera811)
EKR_FRAMEBUFFER_EDITION(CCameraS811MC, family811::kFamily, family811::kMC, CCamera811)

