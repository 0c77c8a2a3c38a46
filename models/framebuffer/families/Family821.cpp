// Family 821 camera: the one edition over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family821Data.h, and its one step of
// its own: the CCS gain (common/CcsGainLaw.h), written to the sensor's gain
// registers without a hold.
#include "common/CcsGainLaw.h"
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family821Data.h"

namespace {

// CCS gain registers.
constexpr unsigned short kRegAnalogueGain = 0x0204;     // bits 8..15; the low byte at 0x0205
constexpr unsigned short kRegDigitalGainWhole = 0x020E; // the fraction byte at 0x020F

} // namespace

template <class TBase>
class CCamera821 : public CFrameBufferCamera<TBase> {
public:
    CCamera821(const FrameBufferFamily& family, const CameraRecord& edition)
        : CFrameBufferCamera<TBase>(family, edition)
    {
    }

protected:
    // Low byte first; the results of the writes are not looked at.
    bool ProgramGain(int gain) override
    {
        const CcsGainSetting g = CcsGainLaw(gain);
        this->WriteSONYREG(kRegAnalogueGain + 1, static_cast<unsigned char>(g.iAnalogue & 0xFF));
        this->WriteSONYREG(kRegAnalogueGain, static_cast<unsigned char>((g.iAnalogue >> 8) & 0xFF));
        this->WriteSONYREG(kRegDigitalGainWhole + 1, static_cast<unsigned char>(g.iDigitalFrac & 0xFF));
        this->WriteSONYREG(kRegDigitalGainWhole, static_cast<unsigned char>(g.iDigitalWhole & 0xFF));
        return true;
    }
};

EKR_FRAMEBUFFER_EDITION(CCameraS821MC_DDR, family821::kFamily, family821::kMC_DDR, CCamera821)
