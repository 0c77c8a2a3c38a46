// CCameraFX3: the FPGA register map.
//
// The FPGA is an 8-bit register space reached with one vendor request per register.
// Two write protocols cover everything the camera classes change:
//   - single bits (and small bit fields) are read, modified and written through the
//     register's shadow byte, which always holds the last value read or written;
//   - values wider than a byte are written least significant byte first, lowest
//     register first, between writes of 1 and 0 to the update-hold register 0x01,
//     so the FPGA takes the new value as a whole.
// Both run under mtxUsb from the first transfer to the last, so two threads of one
// camera never interleave inside a sequence (the cooler thread and the capture
// thread change register 0x19 and 0x0B while the application changes others).
//
// The operations differ only in data: every single-bit operation is a row of
// kFlagRows, every multi-byte value a row of kValueRows.
#include <mutex>
#include "CameraFX3.h"
#include "EKRLog.h"
#include "linuxstubs.h"

namespace {

// Register of each shadow byte, in shadow index order.
const unsigned short kShadowReg[FPGA_SHADOW_COUNT] = {
    FPGA_REG_CTRL, FPGA_REG_FORMAT, FPGA_REG_SENSOR_IF, FPGA_REG_POWER,
    FPGA_REG_BUFFER, FPGA_REG_TRIG_IN, FPGA_REG_SYNC_OUT, FPGA_REG_BIN,
};

struct FlagRow {
    FPGA_FLAG flag;       // the row's own key (checked against its position below)
    FPGA_SHADOW shadow;   // which register
    unsigned char mask;   // which bit
    bool setWhenOn;       // true: "on" sets the bit; false: "on" clears it
};

constexpr FlagRow kFlagRows[FPGA_FLAG_COUNT] = {
    {FPGA_FLAG_STOP, FPGA_SHADOW_CTRL, 0x10, true},
    {FPGA_FLAG_MASTER, FPGA_SHADOW_CTRL, 0x20, true},
    {FPGA_FLAG_WAIT_MODE, FPGA_SHADOW_CTRL, 0x40, true},
    {FPGA_FLAG_TRIGGER_MODE, FPGA_SHADOW_CTRL, 0x80, true},
    {FPGA_FLAG_PATTERN, FPGA_SHADOW_FORMAT, 0x02, false},
    {FPGA_FLAG_DDR_MULTI_FRAME, FPGA_SHADOW_FORMAT, 0x20, true},
    {FPGA_FLAG_DDR, FPGA_SHADOW_FORMAT, 0x40, false},  // the bit means "bypass the DDR"
    {FPGA_FLAG_TRIGGER_SIGNAL, FPGA_SHADOW_SENSOR_IF, 0x01, true},
    {FPGA_FLAG_XHS_STOP, FPGA_SHADOW_SENSOR_IF, 0x10, true},
    {FPGA_FLAG_SENSOR_RESET, FPGA_SHADOW_SENSOR_IF, 0x80, true},
    {FPGA_FLAG_BUF_RELOAD, FPGA_SHADOW_BUFFER, 0x01, true},
    {FPGA_FLAG_LOW_POWER, FPGA_SHADOW_POWER, 0x01, true},
    {FPGA_FLAG_WARM, FPGA_SHADOW_POWER, 0x40, true},
    {FPGA_FLAG_CFAN, FPGA_SHADOW_POWER, 0x80, false},  // the bit means "fan off"
    {FPGA_FLAG_TRIG_SOURCE, FPGA_SHADOW_TRIG_IN, 0x01, true},
    {FPGA_FLAG_TRIG_EXP, FPGA_SHADOW_TRIG_IN, 0x02, false},
    {FPGA_FLAG_TRIG_SOFT_MODE, FPGA_SHADOW_TRIG_IN, 0x04, false},
    {FPGA_FLAG_TRIG_TYPE, FPGA_SHADOW_TRIG_IN, 0x10, false},
    {FPGA_FLAG_TRIG_VALID_TYPE, FPGA_SHADOW_TRIG_IN, 0x20, false},
    {FPGA_FLAG_SYNC_A, FPGA_SHADOW_SYNC_OUT, 0x01, true},
    {FPGA_FLAG_SYNC_B, FPGA_SHADOW_SYNC_OUT, 0x02, true},
    {FPGA_FLAG_SYNC_A_LEVEL, FPGA_SHADOW_SYNC_OUT, 0x10, false},
    {FPGA_FLAG_SYNC_B_LEVEL, FPGA_SHADOW_SYNC_OUT, 0x20, false},
    {FPGA_FLAG_BIN_TYPE, FPGA_SHADOW_BIN, 0x80, false},  // the bit means "no summing in the FPGA"
};

struct ValueRow {
    FPGA_VALUE value;      // the row's own key
    unsigned short reg;    // lowest register (least significant byte)
    int bytes;             // how many registers
    unsigned int lo, hi;   // clamp applied before the bytes are taken
};

constexpr unsigned int kMaxTime = 2000000000u;  // trigger and sync times

constexpr ValueRow kValueRows[FPGA_VALUE_COUNT] = {
    {FPGA_VALUE_HBLK, FPGA_REG_HBLK, 2, 0, 0xFFFFFFFFu},
    {FPGA_VALUE_WIDTH, FPGA_REG_WIDTH, 2, 0, 0xFFFFFFFFu},  // low 16 bits of the int
    {FPGA_VALUE_VBLK, FPGA_REG_VBLK, 2, 0, 0xFFFFFFFFu},
    {FPGA_VALUE_HEIGHT, FPGA_REG_HEIGHT, 2, 0, 0xFFFFFFFFu},
    {FPGA_VALUE_VMAX, FPGA_REG_VMAX, 3, 0, 0xFFFFFFu},
    {FPGA_VALUE_HMAX, FPGA_REG_HMAX, 2, 0, 0xFFFFFFFFu},
    {FPGA_VALUE_BANDWIDTH, FPGA_REG_BANDWIDTH, 2, 1, 0xFFFEu},
    {FPGA_VALUE_TRIG_EXP_TIME, FPGA_REG_TRIG_EXP_TIME, 4, 32, kMaxTime},
    {FPGA_VALUE_SYNC_A_DELAY, FPGA_REG_SYNC_A_DELAY, 4, 0, kMaxTime},
    {FPGA_VALUE_SYNC_A_KEEP, FPGA_REG_SYNC_A_KEEP, 4, 0, kMaxTime},
    {FPGA_VALUE_SYNC_B_DELAY, FPGA_REG_SYNC_B_DELAY, 4, 0, kMaxTime},
    {FPGA_VALUE_SYNC_B_KEEP, FPGA_REG_SYNC_B_KEEP, 4, 0, kMaxTime},
    {FPGA_VALUE_BIN_DATA_LEN, FPGA_REG_BIN_DATA_LEN, 4, 0, 0xFFFFFFFEu},
};

constexpr bool FlagRowsInKeyOrder()
{
    for (int i = 0; i < FPGA_FLAG_COUNT; i++)
        if (static_cast<int>(kFlagRows[i].flag) != i)
            return false;
    return true;
}

constexpr bool ValueRowsInKeyOrder()
{
    for (int i = 0; i < FPGA_VALUE_COUNT; i++)
        if (static_cast<int>(kValueRows[i].value) != i)
            return false;
    return true;
}

// LVDS lane selection, bits 2..1 of the control register, by channel 0..4.
const unsigned char kLvdsBits[5] = {0x00, 0x06, 0x04, 0x02, 0x00};

}  // namespace

static_assert(FlagRowsInKeyOrder(), "kFlagRows must follow FPGA_FLAG order");
static_assert(ValueRowsInKeyOrder(), "kValueRows must follow FPGA_VALUE order");

bool CCameraFX3::UpdateFPGABits(int shadow, unsigned char mask, unsigned char bits)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    const unsigned short reg = kShadowReg[shadow];
    unsigned char& sh = ucFPGARegShadow[shadow];
    ReadFPGAREG(reg, &sh);  // a failed read keeps the previous shadow value
    sh = static_cast<unsigned char>((sh & ~mask) | (bits & mask));
    return WriteFPGAREG(reg, sh);
}

bool CCameraFX3::WriteFPGAHeld(unsigned short firstReg, const unsigned short* values, int count)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    WriteFPGAREG(FPGA_REG_HOLD, 1);
    bool ok = false;
    for (int i = 0; i < count; i++)
        ok = WriteFPGAREG(static_cast<unsigned short>(firstReg + i), values[i]);
    WriteFPGAREG(FPGA_REG_HOLD, 0);
    return ok;  // the last data byte decides, not the release
}

bool CCameraFX3::SetFPGAFlag(FPGA_FLAG flag, bool on)
{
    if (flag < 0 || flag >= FPGA_FLAG_COUNT)
        return false;
    const FlagRow& row = kFlagRows[flag];
    const bool set = (on == row.setWhenOn);
    return UpdateFPGABits(row.shadow, row.mask, set ? row.mask : 0);
}

bool CCameraFX3::SetFPGAValue(FPGA_VALUE which, unsigned int value)
{
    if (which < 0 || which >= FPGA_VALUE_COUNT)
        return false;
    const ValueRow& row = kValueRows[which];
    if (value < row.lo)
        value = row.lo;
    if (value > row.hi)
        value = row.hi;
    unsigned short bytes[4];
    for (int i = 0; i < row.bytes; i++)
        bytes[i] = static_cast<unsigned short>((value >> (8 * i)) & 0xFF);
    return WriteFPGAHeld(row.reg, bytes, row.bytes);
}

bool CCameraFX3::FPGAReset()
{
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char& sh = ucFPGARegShadow[FPGA_SHADOW_CTRL];
    sh = static_cast<unsigned char>(sh & ~0x01);
    WriteFPGAREG(FPGA_REG_CTRL, sh);
    sh = static_cast<unsigned char>(sh | 0x01);  // shadow only; the next change reads the register anyway
    return true;
}

bool CCameraFX3::SetFPGALVDSChannel(LVDS_CHANNEL channel)
{
    if (channel < LVDS_CHANNEL_0 || channel > LVDS_CHANNEL_4) {
        DbgPrint(-1, "SetFPGALVDSChannel", "How did you get here?\n");
        return UpdateFPGABits(FPGA_SHADOW_CTRL, 0, 0);  // written back as read
    }
    return UpdateFPGABits(FPGA_SHADOW_CTRL, 0x06, kLvdsBits[channel]);
}

bool CCameraFX3::SetFPGABinMode(FPGA_BIN_MODE mode)
{
    if (mode < FPGA_BIN_MODE_0 || mode > FPGA_BIN_MODE_3) {
        DbgPrint(-1, "SetFPGABinMode", "How did you get here?\n");
        return UpdateFPGABits(FPGA_SHADOW_BIN, 0, 0);
    }
    return UpdateFPGABits(FPGA_SHADOW_BIN, 0x03, static_cast<unsigned char>(mode));
}

bool CCameraFX3::SetFPGAADCWidthOutputWidth(ADC_BIT adc, bool out16)
{
    const unsigned char bits = static_cast<unsigned char>((adc == ADC_BIT_HIGH ? 0x01 : 0) | (out16 ? 0x10 : 0));
    return UpdateFPGABits(FPGA_SHADOW_FORMAT, 0x11, bits);
}

bool CCameraFX3::SetFPGAGain(int g0, int g1, int g2, int g3)
{
    const unsigned short v[4] = {static_cast<unsigned short>(g0), static_cast<unsigned short>(g1),
                                 static_cast<unsigned short>(g2), static_cast<unsigned short>(g3)};
    return WriteFPGAHeld(FPGA_REG_GAIN, v, 4);
}

int CCameraFX3::FPGABandWidthGap(float percent)
{
    // A percentage of 0 or below (or not a number) gives the fastest stream, 1.
    // The quotient is clamped while still a float, so no out-of-range float
    // ever reaches the int conversion.
    if (!(percent > 0.0f))
        return 1;
    const float gap = 25600.0f / percent - 256.0f;
    if (!(gap < 65534.0f))
        return 0xFFFE;
    const int g = static_cast<int>(gap);
    return g <= 0 ? 1 : g;
}

bool CCameraFX3::SetFPGABandWidth(float percent)
{
    return SetFPGAValue(FPGA_VALUE_BANDWIDTH, static_cast<unsigned int>(FPGABandWidthGap(percent)));
}

bool CCameraFX3::SetFPGACoolPower(int power)
{
    if (power > 255)
        power = 255;
    if (power <= 0)
        power = 15;  // the cooler is never switched fully off through this register
    return WriteFPGAREG(FPGA_REG_COOLER_POWER, static_cast<unsigned short>(power));
}

bool CCameraFX3::FPGADDRTest()
{
    for (int attempt = 0; attempt < 5; attempt++) {
        unsigned char status = 0;
        ReadFPGAREG(FPGA_REG_STATUS, &status);
        if (status & 0x01)
            return true;
        WriteFPGAREG(FPGA_REG_BUFFER, 0x80);  // re-initialise the DDR
        PauseMs(20);
    }
    DbgPrint(-1, "FPGADDRTest", "DDR ERROR!");
    return false;
}
