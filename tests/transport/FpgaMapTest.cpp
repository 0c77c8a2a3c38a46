// The FPGA register map against a simulated camera: single-bit read-modify-writes,
// multi-byte values under the update hold with their clamps, reset, the DDR test,
// and that concurrent threads never interleave inside a sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "TransportTest.h"

namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;  // (register, value) writes in order

// Keeps only the FPGA write requests, in the order the camera received them, so comparing the
// result with a Pairs literal checks register, value, order and count in one go. Values stay 16
// bits wide, which lets a test see a value above 0xFF exactly as it was sent.
Pairs FpgaWrites(const sim::Camera& cam)
{
    Pairs out;
    for (const sim::RegisterWrite& w : cam.RegisterWrites(REQ_WRITE_FPGA))
        out.emplace_back(w.usReg, w.usValue);
    return out;
}

class FpgaMapTest : public TransportOnSimTest {};

// Every single-bit operation: which register and bit, and whether "on" sets it.
TEST_F(FpgaMapTest, SingleBitOperations)
{
    // One row is run for both switch positions on several starting values, so an operation that
    // touches a neighbouring bit or reverses its sense fails here.
    struct Row {
        const char* name;
        std::function<bool(CCameraFX3&, bool)> op;
        // The bit is a position from 0 to 7, not a mask; the loop shifts it into a mask.
        uint8_t reg, bit;
        // False marks an operation whose "on" clears the bit. EnableCfan(true), for example,
        // clears bit 7 of 0x19, and EnableCfan(false) sets it.
        bool onSets;
    } rows[] = {
        {"FPGAStop/Start", [](CCameraFX3& c, bool on) { return on ? c.FPGAStop() : c.FPGAStart(); }, 0x00, 4, true},
        {"SetFPGAAsMaster", [](CCameraFX3& c, bool on) { return c.SetFPGAAsMaster(on); }, 0x00, 5, true},
        {"EnableFPGAWaitMode", [](CCameraFX3& c, bool on) { return c.EnableFPGAWaitMode(on); }, 0x00, 6, true},
        {"EnableFPGATriggerMode", [](CCameraFX3& c, bool on) { return c.EnableFPGATriggerMode(on); }, 0x00, 7, true},
        {"SetFPGAPatternSelect", [](CCameraFX3& c, bool on) { return c.SetFPGAPatternSelect(on); }, 0x0A, 1, false},
        {"EnableFPGADDRMultiFrameCache", [](CCameraFX3& c, bool on) { return c.EnableFPGADDRMultiFrameCache(on); },
         0x0A, 5, true},
        {"EnableFPGADDR", [](CCameraFX3& c, bool on) { return c.EnableFPGADDR(on); }, 0x0A, 6, false},
        {"EnableFPGATriggerSignal", [](CCameraFX3& c, bool on) { return c.EnableFPGATriggerSignal(on); }, 0x0B, 0,
         true},
        {"EnableFPGAXHSStop", [](CCameraFX3& c, bool on) { return c.EnableFPGAXHSStop(on); }, 0x0B, 4, true},
        {"EnableFPGASensorReset", [](CCameraFX3& c, bool on) { return c.EnableFPGASensorReset(on); }, 0x0B, 7, true},
        {"EnableLowPower", [](CCameraFX3& c, bool on) { return c.EnableLowPower(on); }, 0x19, 0, true},
        {"EnableWarm", [](CCameraFX3& c, bool on) { return c.EnableWarm(on); }, 0x19, 6, true},
        {"EnableCfan", [](CCameraFX3& c, bool on) { return c.EnableCfan(on); }, 0x19, 7, false},
        {"SelectExtTrigSource", [](CCameraFX3& c, bool on) { return c.SelectExtTrigSource(on); }, 0x28, 0, true},
        {"SelectExtTrigExp", [](CCameraFX3& c, bool on) { return c.SelectExtTrigExp(on); }, 0x28, 1, false},
        {"SelectExtTrigSoftMode", [](CCameraFX3& c, bool on) { return c.SelectExtTrigSoftMode(on); }, 0x28, 2, false},
        {"SelectExtTrigType", [](CCameraFX3& c, bool on) { return c.SelectExtTrigType(on); }, 0x28, 4, false},
        {"SelectExtTrigValidType", [](CCameraFX3& c, bool on) { return c.SelectExtTrigValidType(on); }, 0x28, 5,
         false},
        {"EnableExtSyncA", [](CCameraFX3& c, bool on) { return c.EnableExtSyncA(on); }, 0x29, 0, true},
        {"EnableExtSyncB", [](CCameraFX3& c, bool on) { return c.EnableExtSyncB(on); }, 0x29, 1, true},
        {"SelectExtSyncALevel", [](CCameraFX3& c, bool on) { return c.SelectExtSyncALevel(on); }, 0x29, 4, false},
        {"SelectExtSyncBLevel", [](CCameraFX3& c, bool on) { return c.SelectExtSyncBLevel(on); }, 0x29, 5, false},
        {"SetFPGABinType", [](CCameraFX3& c, bool on) { return c.SetFPGABinType(on); }, 0x27, 7, false},
    };
    for (const Row& r : rows) {
        // 0x00 shows a bit being set, 0xFF shows one being cleared, and the mixed 0x5A shows that
        // the other seven bits survive either way.
        for (uint8_t before : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A)}) {
            for (bool on : {true, false}) {
                SCOPED_TRACE(::testing::Message() << r.name << "(" << on << ") on 0x" << std::hex << int(before));
                cam->SetFpga(r.reg, before);
                // Drops the requests of earlier rounds, so the log holds what this one call sends
                // and its size can be checked exactly.
                cam->ClearLog();
                EXPECT_TRUE(r.op(*fx3, on));
                const uint8_t bit = static_cast<uint8_t>(1u << r.bit);
                // With EnableFPGADDR (bit 6, "on" clears) on 0x5A, true gives 0x5A & ~0x40 = 0x1A.
                // False gives 0x5A | 0x40 = 0x5A, which is still expected as a write although the
                // value does not change.
                const uint8_t expect = (on == r.onSets) ? (before | bit) : (before & ~bit);
                // One read, then one write of the same register.
                std::vector<sim::RequestRecord> log = cam->Requests();
                // Asserted rather than expected because the next lines index the log. With two
                // entries and a read first, the single write found by FpgaWrites has to be the
                // second one.
                ASSERT_EQ(log.size(), 2u);
                EXPECT_EQ(log[0].bRequest, REQ_READ_FPGA);
                EXPECT_EQ(log[0].wValue, r.reg);
                EXPECT_EQ(FpgaWrites(*cam), (Pairs{{r.reg, expect}}));
            }
        }
    }
    // FPGABufReload sets bit 0 of the buffer register.
    cam->SetFpga(0x18, 0x00);
    cam->ClearLog();
    // This operation takes no switch and so does not fit the table; starting from 0x00, setting
    // bit 0 writes 0x01.
    EXPECT_TRUE(fx3->FPGABufReload());
    EXPECT_EQ(FpgaWrites(*cam), (Pairs{{0x18, 0x01}}));
}

// Covers fields wider than one bit, where old bits must be cleared as well as new ones set. Going
// from LVDS 1 to LVDS 0 turns 0x17 into 0x11: bits 1 and 2 drop while bit 4 stays. Bin mode
// likewise changes the low bits of 0x27 and keeps bit 7, which SetFPGABinType controls.
TEST_F(FpgaMapTest, BitFieldOperationsAndTheirWorkedExamples)
{
    struct Case {
        const char* name;
        std::function<bool(CCameraFX3&)> op;
        // Register content before the call and the value expected in the one write after it. ADC
        // high with 16-bit output turns 0x40 into 0x51 by setting bits 0 and 4; low with 8-bit
        // output turns 0xFF into 0xEE by clearing the same two.
        uint8_t reg, before, after;
        // True for an enum value outside the known set. Such a call logs one line, writes the
        // register back unchanged and still returns true.
        bool howLog;
    } cases[] = {
        {"EnableCfan(true) on 0xC1", [](CCameraFX3& c) { return c.EnableCfan(true); }, 0x19, 0xC1, 0x41, false},
        {"EnableFPGADDR(true) on 0x51", [](CCameraFX3& c) { return c.EnableFPGADDR(true); }, 0x0A, 0x51, 0x11, false},
        {"LVDS 0", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(LVDS_CHANNEL_0); }, 0x00, 0x17, 0x11, false},
        {"LVDS 1", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(LVDS_CHANNEL_1); }, 0x00, 0x11, 0x17, false},
        {"LVDS 2 on 0x13", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(LVDS_CHANNEL_2); }, 0x00, 0x13, 0x15,
         false},
        {"LVDS 3", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(LVDS_CHANNEL_3); }, 0x00, 0x15, 0x13, false},
        {"LVDS 4", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(LVDS_CHANNEL_4); }, 0x00, 0x17, 0x11, false},
        {"LVDS 7 (invalid)", [](CCameraFX3& c) { return c.SetFPGALVDSChannel(static_cast<LVDS_CHANNEL>(7)); }, 0x00,
         0x13, 0x13, true},
        {"bin mode 3", [](CCameraFX3& c) { return c.SetFPGABinMode(FPGA_BIN_MODE_3); }, 0x27, 0x80, 0x83, false},
        {"bin mode 1", [](CCameraFX3& c) { return c.SetFPGABinMode(FPGA_BIN_MODE_1); }, 0x27, 0x83, 0x81, false},
        {"bin mode 9 (invalid)", [](CCameraFX3& c) { return c.SetFPGABinMode(static_cast<FPGA_BIN_MODE>(9)); },
         0x27, 0x82, 0x82, true},
        {"ADC high, 16-bit", [](CCameraFX3& c) { return c.SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, true); }, 0x0A,
         0x40, 0x51, false},
        {"ADC low, 8-bit", [](CCameraFX3& c) { return c.SetFPGAADCWidthOutputWidth(ADC_BIT_LOW, false); }, 0x0A,
         0xFF, 0xEE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->SetFpga(c.reg, c.before);
        cam->ClearLog();
        // Created inside the loop and before the call, so the count below covers this case alone;
        // valid cases must not log the line at all.
        LogCapture log;
        EXPECT_TRUE(c.op(*fx3));
        EXPECT_EQ(CountOf(log.Take(), "How did you get here?\n"), c.howLog ? 1 : 0);
        EXPECT_EQ(FpgaWrites(*cam), (Pairs{{c.reg, c.after}}));
    }
}

// The driver keeps a copy of certain registers in ucFPGARegShadow. A successful read refreshes it,
// the bit change is applied to it, and the result is what gets written.
TEST_F(FpgaMapTest, ShadowBytesFollowTheRegisters)
{
    cam->SetFpga(0x19, 0x41);
    // Clearing bit 6 of 0x41 leaves 0x01, and that value is the starting point for the failed read
    // below.
    EXPECT_TRUE(fx3->EnableWarm(false));
    EXPECT_EQ(fx3->ucFPGARegShadow[FPGA_SHADOW_POWER], 0x01);
    // A failed read keeps the previous shadow value and writes it with the new bit.
    cam->SetFpga(0x19, 0xFF);
    // The register now holds 0xFF but the read stalls, so the new bit goes onto the old shadow:
    // 0x01 | 0x40 = 0x41. A write of 0xFF would mean the register content had been used after all.
    // The call still returns true, because the write succeeds.
    cam->FailRequest(REQ_READ_FPGA, sim::RequestFault::Stall, 1);
    cam->ClearLog();
    EXPECT_TRUE(fx3->EnableWarm(true));
    EXPECT_EQ(FpgaWrites(*cam), (Pairs{{0x19, 0x41}}));

    // Reset clears the run bit in the register, not in the shadow.
    fx3->ucFPGARegShadow[FPGA_SHADOW_CTRL] = 0x31;
    cam->ClearLog();
    EXPECT_TRUE(fx3->FPGAReset());
    EXPECT_EQ(FpgaWrites(*cam), (Pairs{{0x00, 0x30}}));
    EXPECT_TRUE(cam->Requests(REQ_READ_FPGA).empty());
    EXPECT_EQ(fx3->ucFPGARegShadow[FPGA_SHADOW_CTRL], 0x31);
}

// Multi-byte values: hold, bytes lowest register first, release; clamps first.
TEST_F(FpgaMapTest, MultiByteValuesUnderTheHold)
{
    // NaN compares false with everything, so a plain range check can let it through. Both special
    // values must end in the same fallback as zero and negative input, a written value of 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The bandwidth rows follow 25600 / percent - 256, limited to 1..0xFFFE and split low byte
    // first. 80 gives 320 - 256 = 64; 40 gives 640 - 256 = 384 = 0x180, so 0x80 then 1. 100 gives
    // 0 and is raised to 1, while 0.25 gives 102144 and is cut to 0xFFFE.
    struct Case {
        const char* name;
        std::function<bool(CCameraFX3&)> op;
        // Lists clamped results where a limit applies: VMAX stops at 0xFFFFFF, and the times stop
        // at 2,000,000,000 = 0x77359400, sent as 0x00, 0x94, 0x35, 0x77. Gain is different: each
        // argument fills one register and is passed on uncut, as 0x1FF shows.
        Pairs data;  // between hold 1 and hold 0
    } cases[] = {
        {"VMAX 20,000,000", [](CCameraFX3& c) { return c.SetFPGAVMAX(20000000); },
         {{0x10, 0xFF}, {0x11, 0xFF}, {0x12, 0xFF}}},
        {"VMAX 0x123456", [](CCameraFX3& c) { return c.SetFPGAVMAX(0x123456); },
         {{0x10, 0x56}, {0x11, 0x34}, {0x12, 0x12}}},
        {"HMAX", [](CCameraFX3& c) { return c.SetFPGAHMAX(0xABCD); }, {{0x13, 0xCD}, {0x14, 0xAB}}},
        {"HBLK", [](CCameraFX3& c) { return c.SetFPGAHBLK(0x0102); }, {{0x02, 0x02}, {0x03, 0x01}}},
        {"VBLK", [](CCameraFX3& c) { return c.SetFPGAVBLK(0x0304); }, {{0x06, 0x04}, {0x07, 0x03}}},
        {"width, low 16 bits", [](CCameraFX3& c) { return c.SetFPGAWidth(0x12345); }, {{0x04, 0x45}, {0x05, 0x23}}},
        {"height", [](CCameraFX3& c) { return c.SetFPGAHeight(1080); }, {{0x08, 0x38}, {0x09, 0x04}}},
        {"gain", [](CCameraFX3& c) { return c.SetFPGAGain(128, 129, 130, 0x1FF); },
         {{0x0C, 128}, {0x0D, 129}, {0x0E, 130}, {0x0F, 0x1FF}}},
        {"trigger exposure 5 -> 32", [](CCameraFX3& c) { return c.SetExtTrigExpTime(5); },
         {{0x2C, 0x20}, {0x2D, 0}, {0x2E, 0}, {0x2F, 0}}},
        {"trigger exposure 3e9 -> 2e9", [](CCameraFX3& c) { return c.SetExtTrigExpTime(3000000000u); },
         {{0x2C, 0x00}, {0x2D, 0x94}, {0x2E, 0x35}, {0x2F, 0x77}}},
        {"sync A delay 3e9", [](CCameraFX3& c) { return c.SetExtSyncADelayTime(3000000000u); },
         {{0x30, 0x00}, {0x31, 0x94}, {0x32, 0x35}, {0x33, 0x77}}},
        {"sync A keep 0", [](CCameraFX3& c) { return c.SetExtSyncAKeepTime(0); },
         {{0x34, 0}, {0x35, 0}, {0x36, 0}, {0x37, 0}}},
        {"sync B delay", [](CCameraFX3& c) { return c.SetExtSyncBDelayTime(0x01020304); },
         {{0x38, 4}, {0x39, 3}, {0x3A, 2}, {0x3B, 1}}},
        {"sync B keep 2e9", [](CCameraFX3& c) { return c.SetExtSyncBKeepTime(2000000000u); },
         {{0x3C, 0x00}, {0x3D, 0x94}, {0x3E, 0x35}, {0x3F, 0x77}}},
        {"bin data length 0xFFFFFFFF", [](CCameraFX3& c) { return c.SetFPGABinDataLen(0xFFFFFFFFu); },
         {{0x40, 0xFE}, {0x41, 0xFF}, {0x42, 0xFF}, {0x43, 0xFF}}},
        {"bin data length 0xFFFFFFFE", [](CCameraFX3& c) { return c.SetFPGABinDataLen(0xFFFFFFFEu); },
         {{0x40, 0xFE}, {0x41, 0xFF}, {0x42, 0xFF}, {0x43, 0xFF}}},
        {"bandwidth 100", [](CCameraFX3& c) { return c.SetFPGABandWidth(100.0f); }, {{0x24, 1}, {0x25, 0}}},
        {"bandwidth 80", [](CCameraFX3& c) { return c.SetFPGABandWidth(80.0f); }, {{0x24, 64}, {0x25, 0}}},
        {"bandwidth 50", [](CCameraFX3& c) { return c.SetFPGABandWidth(50.0f); }, {{0x24, 0}, {0x25, 1}}},
        {"bandwidth 40", [](CCameraFX3& c) { return c.SetFPGABandWidth(40.0f); }, {{0x24, 0x80}, {0x25, 1}}},
        {"bandwidth 25", [](CCameraFX3& c) { return c.SetFPGABandWidth(25.0f); }, {{0x24, 0}, {0x25, 3}}},
        {"bandwidth 1", [](CCameraFX3& c) { return c.SetFPGABandWidth(1.0f); }, {{0x24, 0}, {0x25, 0x63}}},
        {"bandwidth 0.5", [](CCameraFX3& c) { return c.SetFPGABandWidth(0.5f); }, {{0x24, 0x00}, {0x25, 0xC7}}},
        {"bandwidth 0.25", [](CCameraFX3& c) { return c.SetFPGABandWidth(0.25f); }, {{0x24, 0xFE}, {0x25, 0xFF}}},
        {"bandwidth 1e-30", [](CCameraFX3& c) { return c.SetFPGABandWidth(1e-30f); }, {{0x24, 0xFE}, {0x25, 0xFF}}},
        {"bandwidth 150", [](CCameraFX3& c) { return c.SetFPGABandWidth(150.0f); }, {{0x24, 1}, {0x25, 0}}},
        {"bandwidth 0", [](CCameraFX3& c) { return c.SetFPGABandWidth(0.0f); }, {{0x24, 1}, {0x25, 0}}},
        {"bandwidth -5", [](CCameraFX3& c) { return c.SetFPGABandWidth(-5.0f); }, {{0x24, 1}, {0x25, 0}}},
        {"bandwidth NaN", [nan](CCameraFX3& c) { return c.SetFPGABandWidth(nan); }, {{0x24, 1}, {0x25, 0}}},
        {"bandwidth +inf", [inf](CCameraFX3& c) { return c.SetFPGABandWidth(inf); }, {{0x24, 1}, {0x25, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->ClearLog();
        EXPECT_TRUE(c.op(*fx3));
        // Compares the whole write sequence, so a missing hold, an early release or an extra write
        // fails the case just like a wrong data byte.
        Pairs expect{{0x01, 1}};
        expect.insert(expect.end(), c.data.begin(), c.data.end());
        expect.emplace_back(0x01, 0);
        EXPECT_EQ(FpgaWrites(*cam), expect);
    }
}

// These registers are replaced as a whole, so there are no other bits to preserve and no read is
// needed. Cooler power below 1 becomes 15, not 1, and above 255 becomes 255.
TEST_F(FpgaMapTest, SingleWritesWithoutRead)
{
    struct Case {
        const char* name;
        std::function<bool(CCameraFX3&)> op;
        uint8_t reg;
        uint16_t value;
    } cases[] = {
        {"cooler power 0 -> 15", [](CCameraFX3& c) { return c.SetFPGACoolPower(0); }, 0x26, 15},
        {"cooler power -5 -> 15", [](CCameraFX3& c) { return c.SetFPGACoolPower(-5); }, 0x26, 15},
        {"cooler power 1", [](CCameraFX3& c) { return c.SetFPGACoolPower(1); }, 0x26, 1},
        {"cooler power 255", [](CCameraFX3& c) { return c.SetFPGACoolPower(255); }, 0x26, 255},
        {"cooler power 300 -> 255", [](CCameraFX3& c) { return c.SetFPGACoolPower(300); }, 0x26, 255},
        {"extension I/O", [](CCameraFX3& c) { return c.SetExtendIOValue(0xA5); }, 0x22, 0xA5},
        {"heater power", [](CCameraFX3& c) { return c.SetFPGAHeaterPowerPercent(80); }, 0x2A, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->ClearLog();
        EXPECT_TRUE(c.op(*fx3));
        EXPECT_EQ(FpgaWrites(*cam), (Pairs{{c.reg, c.value}}));
        EXPECT_TRUE(cam->Requests(REQ_READ_FPGA).empty());
    }
}

// A multi-byte value reports its last data byte, not the release.
TEST_F(FpgaMapTest, MultiByteResultIsTheLastDataByte)
{
    // The first FPGA write of SetFPGAHMAX is the hold, so the injected stall hits that one. The
    // data bytes still go out: 100 lands in the low register 0x13, and the call returns true.
    cam->FailRequest(REQ_WRITE_FPGA, sim::RequestFault::Stall, 1);  // the hold fails
    EXPECT_TRUE(fx3->SetFPGAHMAX(100));
    EXPECT_EQ(cam->Fpga(0x13), 100);
}

class DdrTest : public TransportOnSimTest {};

// One read and no write means that the ready state is seen on the first try, before any retry step
// runs.
TEST_F(DdrTest, ReadyDdrPassesAtOnce)
{
    EXPECT_TRUE(fx3->FPGADDRTest());
    EXPECT_EQ(cam->Requests(REQ_READ_FPGA).size(), 1u);
    EXPECT_TRUE(FpgaWrites(*cam).empty());
}

TEST_F(DdrTest, MissingDdrFailsAfterFiveTries)
{
    sim::CameraProfile p = Profile();
    p.bDdr = false;
    // The changed profile takes effect only by plugging in a camera that uses it, so this has to
    // come before the test call and the log checks.
    Plug(p);
    LogCapture log;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(fx3->FPGADDRTest());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(CountOf(log.Take(), "DDR ERROR!"), 1);
    std::vector<sim::RequestRecord> reads = cam->Requests(REQ_READ_FPGA);
    ASSERT_EQ(reads.size(), 5u);
    for (const sim::RequestRecord& r : reads)
        EXPECT_EQ(r.wValue, 0x23);
    // The parentheses matter: this builds five equal pairs, one write of 0x80 to register 0x18 for
    // each failed try, the last one included.
    EXPECT_EQ(FpgaWrites(*cam), Pairs(5, {0x18, 0x80}));
    // Only a lower bound, since a busy machine can stretch the waits. It shows that the tries are
    // spaced out, on average by at least 20 ms.
    EXPECT_GE(ms, 100);
}

// Threads of one camera changing bits of one register and multi-byte values at
// the same time: no update is lost and no sequence is split by another request.
TEST_F(FpgaMapTest, ConcurrentSequencesStayWhole)
{
    cam->SetFpga(0x19, 0x00);
    constexpr int kRounds = 150;
    // The thread takes its own copy of op, because the parameter is gone once bitThread returns.
    // The reference captures are fine since the test joins all threads before leaving.
    auto bitThread = [&](std::function<bool(CCameraFX3&, bool)> op) {
        return std::thread([&, op] {
            for (int i = 0; i < kRounds; i++)
                op(*fx3, i % 2 == 0);
            // The last round has i = 149, which is odd and switches the bit off. This extra call
            // leaves it on, giving the final register value a known answer whatever the
            // interleaving.
            op(*fx3, true);
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(bitThread([](CCameraFX3& c, bool on) { return c.EnableWarm(on); }));
    threads.push_back(bitThread([](CCameraFX3& c, bool on) { return c.EnableLowPower(on); }));
    threads.push_back(bitThread([](CCameraFX3& c, bool on) { return c.EnableCfan(!on); }));  // ends fan off
    threads.emplace_back([&] {
        // The largest value is 0x950102, below the 24-bit limit, so VMAX is never clamped here.
        for (int i = 0; i < kRounds; i++)
            fx3->SetFPGAVMAX(0x10000u * i + 0x0102);
    });
    threads.emplace_back([&] {
        // The modulo keeps the delay at or below 0x63030405, under the 2,000,000,000 limit; i =
        // 149 without it would be clamped.
        for (int i = 0; i < kRounds; i++)
            fx3->SetExtSyncADelayTime(0x01000000u * (i % 100) + 0x030405);
    });
    for (std::thread& t : threads)
        t.join();

    // Every thread ended with its bit on: heater, low power and fan-off bits set.
    EXPECT_EQ(cam->Fpga(0x19), 0xC1);

    // In the request log each read of 0x19 is followed at once by its write, and
    // nothing but a bracket's own bytes comes between a hold and its release.
    std::vector<sim::RequestRecord> log = cam->Requests();
    int brackets = 0;
    for (size_t i = 0; i < log.size(); i++) {
        const sim::RequestRecord& r = log[i];
        // A request from any other thread between these two entries would show up as a wrong type
        // or register in the next entry.
        if (r.bRequest == REQ_READ_FPGA && r.wValue == 0x19) {
            ASSERT_LT(i + 1, log.size());
            EXPECT_EQ(log[i + 1].bRequest, REQ_WRITE_FPGA) << "at " << i;
            EXPECT_EQ(log[i + 1].wValue, 0x19) << "at " << i;
        }
        // In a write request wValue carries the register and wIndex the value, so this matches the
        // hold, a 1 written to register 0x01.
        if (r.bRequest == REQ_WRITE_FPGA && r.wValue == 0x01 && r.wIndex == 1) {
            brackets++;
            ASSERT_LT(i + 4, log.size());
            // The first data register tells which thread owns the bracket: 0x10 is VMAX with three
            // bytes, 0x30 is the sync A delay with four.
            const uint16_t first = log[i + 1].wValue;
            ASSERT_TRUE(first == 0x10 || first == 0x30) << "at " << i;
            const int bytes = first == 0x10 ? 3 : 4;
            for (int k = 0; k < bytes; k++) {
                EXPECT_EQ(log[i + 1 + k].bRequest, REQ_WRITE_FPGA);
                EXPECT_EQ(log[i + 1 + k].wValue, first + k) << "at " << i;
            }
            // The release must follow directly after the last data byte: at i + 4 for VMAX and at
            // i + 5 for the delay.
            EXPECT_EQ(log[i + 1 + bytes].wValue, 0x01);
            EXPECT_EQ(log[i + 1 + bytes].wIndex, 0);
        }
    }
    // Two threads send one bracket per round, 300 in total. Without this count the loop above
    // would also pass on a log with no holds in it.
    EXPECT_EQ(brackets, 2 * kRounds);
}

}  // namespace
