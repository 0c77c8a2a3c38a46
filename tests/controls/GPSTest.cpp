// GPS: presence and version, the line registers, the version-1 blocks in the
// FPGA registers, the version-0 record in a frame, and date arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#include "SimFixture.h"

namespace {

// Writes text at the given offsets, one character each, in order.
template <size_t N>
void Put(std::array<unsigned char, N>& buf, std::initializer_list<int> offsets, const char* text)
{
    // k steps through the text while o steps through the offsets, so the order of the list decides
    // where each character lands: {34, 33} with "48" puts '4' at 34 and '8' at 33. The caller must
    // pass at least as many characters as offsets, and offsets below N.
    size_t k = 0;
    for (int o : offsets)
        buf[o] = (unsigned char)text[k++];
}

// Stores v with its low byte first in b[at] to b[at + 3]. For example 8188 is 0x1FFC and becomes
// FC 1F 00 00.
void PutU32(std::array<unsigned char, 55>& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// A valid version-1 block: 28 Feb 2023 23:59:59 + num/den s, 48 deg 07.0380' N,
// 11 deg 31.2000' E, 56.7 m, 9 satellites.
std::array<unsigned char, 55> Block(uint32_t num = 1, uint32_t den = 4)
{
    // The braces zero all 55 bytes, so positions that are not set below read 0 and a test that
    // spoils one field knows the contents of all the others.
    std::array<unsigned char, 55> b{};
    b[0] = 'A';
    b[1] = 28;
    b[2] = 2;
    // The year counts from 2000 and is read as a signed byte: 23 gives 2023, while 0xF0 is -16 and
    // gives 1984 in the table of bad blocks.
    b[3] = 23;
    b[7] = 59;
    b[8] = 59;
    b[9] = 23;
    // The fraction of the second is a quotient of two 32-bit numbers; the default 1/4 reads as 250
    // ms. Quotients up to and including 1 are accepted.
    PutU32(b, 16, num);
    PutU32(b, 20, den);
    b[24] = 'N';
    // Digits are stored backwards, the first one at the highest offset. Offset 30, between the
    // whole minutes and their four decimals, is left at 0, as is offset 41 in the longitude.
    Put(b, {34, 33}, "48");
    Put(b, {32, 31}, "07");
    Put(b, {29, 28, 27, 26}, "0380");
    b[35] = 'E';
    Put(b, {46, 45, 44}, "011");
    Put(b, {43, 42}, "31");
    Put(b, {40, 39, 38, 37}, "2000");
    // The altitude is decoded in tenths of a metre, so "056.7" must come out as the integer 567.
    Put(b, {52, 51, 50, 49, 48}, "056.7");
    Put(b, {54, 53}, "09");
    return b;
}

// Degrees plus minutes over 60, plus the four decimals of the minute: 0.0380' is 380
// ten-thousandths, and 380 / 10000 / 60 is 380 / 600000. The sum is 48.1173, the value that the
// position text shows.
const double kLat = 48.0 + 7.0 / 60 + 380.0 / 600000;
const double kLon = 11.0 + 31.0 / 60 + 2000.0 / 600000;

class GPS : public CtrlCameraTest {
protected:
    // Loads a block into the registers of one line, one byte per register: 0 selects the start
    // line at 0x50 to 0x86, any other value the end line at 0x90 to 0xC6. The ranges do not
    // overlap, so one line can be spoiled while the other stays valid.
    void WriteBlock(int which, const std::array<unsigned char, 55>& b)
    {
        for (int i = 0; i < 55; i++)
            simCam->SetFpga(uint8_t((which ? 0x90 : 0x50) + i), b[i]);
    }
};

TEST_F(GPS, PresenceAndVersion)
{
    ASSERT_TRUE(Open());
    struct Case {
        uint8_t board, reg;
        bool present;
        int version;
    };
    // Register 0x46 carries both answers. The rows fit bit 0 as the presence flag and the bits
    // above it as the version: 3 gives version 1, 5 gives version 2, and the even values give -1.
    // The last row shows that the board type gates the presence but not the version.
    const Case cases[] = {
        {5, 0x03, true, 1}, {5, 0x02, false, -1}, {5, 0x01, true, 0},
        {5, 0x05, true, 2}, {5, 0x00, false, -1}, {1, 0x03, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "board " << int(c.board) << " reg " << int(c.reg));
        simCam->SetFpga(0x1C, c.board);
        simCam->SetFpga(0x46, c.reg);
        EXPECT_EQ(cam->GPSCheck(), c.present);
        EXPECT_EQ(cam->GPSVer(), c.version);
        long v = -1;
        EKR_BOOL a;
        EXPECT_EQ(cam->GetControlValue(EKR_GPS_SUPPORT, &v, &a), EKR_OK);
        EXPECT_EQ(v, c.present ? 1 : 0);
    }
}

TEST_F(GPS, LineRegistersAreWrittenUnderTheHold)
{
    ASSERT_TRUE(Open());
    // The height bounds the accepted lines, so it must exceed 0x1234 for the first call. With
    // 0x2000 the last valid line is 0x1FFF, whose two bytes differ and show which register gets
    // which.
    cam->iMaxHeight = 0x2000;
    EXPECT_EQ(cam->GPSSetLine(0, 0x1234), EKR_OK);
    auto w = FpgaWrites();
    ASSERT_EQ(w.size(), 4u);
    // Register 0x01 is set before and cleared after the two halves of the line number, so the pair
    // is written inside one hold. The low byte goes to 0x47 and the high byte to 0x48; the order
    // of all four writes is part of the check.
    const uint16_t expect[4][2] = {{0x01, 1}, {0x47, 0x34}, {0x48, 0x12}, {0x01, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(w[i].usReg, expect[i][0]) << i;
        EXPECT_EQ(w[i].usValue, expect[i][1]) << i;
    }
    int line = -1;
    EXPECT_EQ(cam->GPSGetLine(0, line), EKR_OK);
    EXPECT_EQ(line, 0x1234);

    // Out of range: refused before any register is touched.
    simCam->ClearLog();
    // 0x2000 equals the height and is thus one past the last line. The next two calls cover an
    // unknown line selector and a negative line, which share the same error code.
    EXPECT_EQ(cam->GPSSetLine(1, 0x2000), EKR_ERROR_GPS_LINE_RANGE);
    EXPECT_EQ(cam->GPSSetLine(2, 5), EKR_ERROR_GPS_LINE_RANGE);
    EXPECT_EQ(cam->GPSSetLine(0, -1), EKR_ERROR_GPS_LINE_RANGE);
    EXPECT_TRUE(FpgaWrites().empty());

    // Through the control the value is clamped to the last line.
    EXPECT_EQ(cam->SetControlValue(EKR_GPS_END_LINE, 0x2000, false), EKR_OK);
    // The end line has its own register pair, 0x49 for the low byte and 0x4A for the high byte.
    // Together they hold 0x1FFF, the height minus one.
    EXPECT_EQ(simCam->Fpga(0x49), 0xFF);
    EXPECT_EQ(simCam->Fpga(0x4A), 0x1F);
    long v = 0;
    EKR_BOOL a;
    EXPECT_EQ(cam->GetControlValue(EKR_GPS_END_LINE, &v, &a), EKR_OK);
    EXPECT_EQ(v, 0x1FFF);
}

TEST_F(GPS, LineRegisterFailuresGive20)
{
    ASSERT_TRUE(Open());
    cam->iMaxHeight = 1000;
    simCam->FailRequest(sim::kReqWriteFpga, sim::RequestFault::Stall);
    EXPECT_EQ(cam->GPSSetLine(0, 300), EKR_ERROR_GPS_REGISTER);
    EXPECT_EQ(cam->SetControlValue(EKR_GPS_START_LINE, 300, false), EKR_ERROR_GPS_REGISTER);
    // The write fault is lifted before the read fault is set, so the second half of the test sees
    // failing reads alone.
    simCam->ClearRequestFaults();
    simCam->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall);
    int line = 77;
    EXPECT_EQ(cam->GPSGetLine(1, line), EKR_ERROR_GPS_REGISTER);
    EXPECT_EQ(line, 77) << "line untouched";
    long v = 55;
    EKR_BOOL a;
    EXPECT_EQ(cam->GetControlValue(EKR_GPS_START_LINE, &v, &a), EKR_ERROR_GPS_REGISTER);
    // Unlike GPSGetLine, which leaves its output alone on failure, the control writes 0 over the
    // caller's 55.
    EXPECT_EQ(v, 0);
}

TEST_F(GPS, RollingIntervalComesFromTheModel)
{
    ASSERT_TRUE(Open());
    long v = -1;
    EKR_BOOL a;
    // iRollingInterval starts at -1, which makes the test camera's GetRollingInterval return
    // false. The control turns that into the unsupported error and a value of 0.
    EXPECT_EQ(cam->GetControlValue(EKR_ROLLING_INTERVAL, &v, &a), EKR_ERROR_GPS_UNSUPPORTED);
    EXPECT_EQ(v, 0);
    cam->iRollingInterval = 25;
    EXPECT_EQ(cam->GetControlValue(EKR_ROLLING_INTERVAL, &v, &a), EKR_OK);
    EXPECT_EQ(v, 25);
}

TEST_F(GPS, ControlsAreListedWhenTheUnitIsPresent)
{
    // The fan, LED and hub controls also go at the end of the list. Switching fan adjustment off
    // keeps them out, so the GPS group can be checked by its distance from the end.
    ASSERT_TRUE(Open([](sim::CameraProfile& p) { p.ucFanAdjust = 0; }));
    simCam->SetFpga(0x46, 0x00);
    int without = cam->GetNumOfControls();
    simCam->SetFpga(0x46, 0x03);
    simCam->ClearLog();
    int with = cam->GetNumOfControls();
    int versionReads = 0;
    // The comparison adds 1 for each read of register 0x46 and 0 for reads of other registers.
    for (const sim::RequestRecord& r : simCam->Requests(sim::kReqReadFpga))
        versionReads += r.wValue == 0x46;
    EXPECT_EQ(versionReads, 1) << "one check decides the whole group";
    ASSERT_EQ(with, without + 4);
    EXPECT_EQ(cam->iCtrlList[with - 4], EKR_GPS_SUPPORT);
    EXPECT_EQ(cam->iCtrlList[with - 3], EKR_GPS_START_LINE);
    EXPECT_EQ(cam->iCtrlList[with - 2], EKR_GPS_END_LINE);
    EXPECT_EQ(cam->iCtrlList[with - 1], EKR_ROLLING_INTERVAL);
}

TEST_F(GPS, Version1BlocksDecoded)
{
    ASSERT_TRUE(Open());
    simCam->SetFpga(0x46, 0x03);
    WriteBlock(0, Block(1, 4));
    // End line: 0.99951171875 s, which the shutter offset pushes over midnight
    // into March.
    WriteBlock(1, Block(8188, 8192));
    // The shutter offset is in microseconds and is added to both lines: 250 ms becomes 251 ms on
    // the start line, and 999.51171875 ms becomes 1000.51171875 ms on the end line.
    cam->fShr0Us = 1000;
    _EKR_GPS_DATA start, end;
    memset(&start, 0, sizeof(start));
    memset(&end, 0, sizeof(end));
    ASSERT_EQ(cam->GPSGetData(&start, &end), EKR_OK);

    EXPECT_EQ(start.dtTime.iYear, 2023);
    EXPECT_EQ(start.dtTime.iMonth, 2);
    EXPECT_EQ(start.dtTime.iDay, 28);
    EXPECT_EQ(start.dtTime.iHour, 23);
    EXPECT_EQ(start.dtTime.iMinute, 59);
    EXPECT_EQ(start.dtTime.iSecond, 59);
    EXPECT_EQ(start.dtTime.iMillisecond, 251);
    EXPECT_EQ(start.dtTime.iTenthMicrosecond, 0);
    EXPECT_STREQ(start.dtTime.szText, "2023-02-28UTC23:59:59.251000");
    EXPECT_NEAR(start.dLatitude, kLat, 1e-6);
    EXPECT_NEAR(start.dLongitude, kLon, 1e-6);
    EXPECT_EQ(start.iAltitude, 567);
    EXPECT_EQ(start.iSatellites, 9);
    EXPECT_STREQ(start.szPosition, "11.520000E,48.117300N");

    EXPECT_EQ(end.dtTime.iYear, 2023);
    EXPECT_EQ(end.dtTime.iMonth, 3);
    EXPECT_EQ(end.dtTime.iDay, 1);
    EXPECT_EQ(end.dtTime.iHour, 0);
    EXPECT_EQ(end.dtTime.iMinute, 0);
    EXPECT_EQ(end.dtTime.iSecond, 0);
    EXPECT_EQ(end.dtTime.iMillisecond, 0);
    // The part below a millisecond is 0.51171875 ms, or 5117.1875 tenths of a microsecond, cut to
    // 5117. The text shows whole microseconds, hence .000511.
    EXPECT_EQ(end.dtTime.iTenthMicrosecond, 5117);
    EXPECT_STREQ(end.dtTime.szText, "2023-03-01UTC00:00:00.000511");

    // Southern and western hemispheres are negative.
    auto b = Block();
    b[24] = 'S';
    b[35] = 'W';
    WriteBlock(0, b);
    ASSERT_EQ(cam->GPSGetData(&start, &end), EKR_OK);
    EXPECT_NEAR(start.dLatitude, -kLat, 1e-6);
    EXPECT_NEAR(start.dLongitude, -kLon, 1e-6);
    EXPECT_STREQ(start.szPosition, "-11.520000W,-48.117300S");

    // A frame delivered by a version-1 camera takes the start line's record.
    _EKR_GPS_DATA fromFrame;
    memset(&fromFrame, 0, sizeof(fromFrame));
    // The frame is all zeros, so none of the expected values can come from it. The negative
    // latitude identifies the start block, since the end block still holds 'N', and 251 ms shows
    // that the shutter offset is applied on this path too.
    unsigned char frame[64] = {};
    cam->ParseGPSData(frame, sizeof(frame), &fromFrame);
    EXPECT_EQ(fromFrame.dtTime.iMillisecond, 251);
    EXPECT_NEAR(fromFrame.dLatitude, -kLat, 1e-6);
}

TEST_F(GPS, EachResultCode)
{
    ASSERT_TRUE(Open());
    _EKR_GPS_DATA start, end;
    WriteBlock(0, Block());
    WriteBlock(1, Block());

    // The three values separate the outcomes: 0 means no unit, 1 a unit of version 0 whose data is
    // not in these registers, and 3 a version-1 unit that can be read.
    simCam->SetFpga(0x46, 0x00);
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_ERROR_GPS_UNSUPPORTED);
    simCam->SetFpga(0x46, 0x01);
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_ERROR_GPS_VERSION);
    simCam->SetFpga(0x46, 0x03);
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_OK);

    auto bad = Block();
    bad[2] = 13;
    WriteBlock(1, bad);
    // Clearing the structure makes the 9 satellites checked below prove a fresh decode rather than
    // a leftover from the successful call above.
    memset(&start, 0, sizeof(start));
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_ERROR_GPS_BAD_DATA);
    EXPECT_EQ(start.iSatellites, 9) << "the start line was decoded before the end line failed";
    WriteBlock(0, bad);
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_ERROR_GPS_BAD_DATA);

    WriteBlock(0, Block());
    // A register of the block that answers without its byte fails the block.
    simCam->FailRequest(sim::kReqReadFpga, sim::RequestFault::Short, 1, 0);
    EXPECT_EQ(cam->ReadGPSDataFromFPGA_Ver1(0, &start), EKR_ERROR_GPS_REGISTER);
    // This fault stays in force, so the next GPSGetData fails at its presence check, before it
    // gets as far as a block. That is why the code differs from the direct block read.
    simCam->FailRequest(sim::kReqReadFpga, sim::RequestFault::Stall);
    EXPECT_EQ(cam->ReadGPSDataFromFPGA_Ver1(0, &start), EKR_ERROR_GPS_REGISTER);
    EXPECT_EQ(cam->GPSGetData(&start, &end), EKR_ERROR_GPS_UNSUPPORTED)
        << "an unreadable board has no GPS as far as the caller can tell";
}

struct BadBlockCase {
    const char* name;
    std::function<void(std::array<unsigned char, 55>&)> spoil;
    std::function<void(const _EKR_GPS_DATA&)> kept; // what was written before the failing step
};

// Each check of a version-1 block fails with code 22 and keeps the fields
// decoded before it.
TEST(GPSBlock, EachCheckFailsWith22)
{
    // The kept checks pin the order of the steps: flag, year, month, day, time, fraction, time
    // text, latitude, longitude. Year and month are written before they are judged, so 2022 and
    // month 0 remain in the record, while month 13 fails with the day still -1.
    const BadBlockCase cases[] = {
        {"time flag", [](auto& b) { b[0] = 'V'; }, [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iYear, -1); }},
        {"year 2022", [](auto& b) { b[3] = 22; }, [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iYear, 2022); }},
        {"negative year", [](auto& b) { b[3] = 0xF0; }, [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iYear, 1984); }},
        {"month 0", [](auto& b) { b[2] = 0; }, [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iMonth, 0); }},
        {"month 13", [](auto& b) { b[2] = 13; }, [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iDay, -1); }},
        {"fraction 5/4", [](auto& b) { PutU32(b, 16, 5); PutU32(b, 20, 4); },
         [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iSecond, 59); EXPECT_EQ(d.dtTime.iMillisecond, -1); }},
        {"fraction over a zero denominator", [](auto& b) { PutU32(b, 20, 0); },
         [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iMillisecond, -1); }},
        {"zero over zero", [](auto& b) { PutU32(b, 16, 0); PutU32(b, 20, 0); },
         [](const _EKR_GPS_DATA& d) { EXPECT_EQ(d.dtTime.iMillisecond, -1); }},
        {"latitude flag", [](auto& b) { b[24] = 'X'; },
         [](const _EKR_GPS_DATA& d) {
             EXPECT_STREQ(d.dtTime.szText, "2023-02-28UTC23:59:59.250000");
             EXPECT_EQ(d.dLatitude, -1.0);
         }},
        {"longitude flag", [](auto& b) { b[35] = 'N'; },
         [](const _EKR_GPS_DATA& d) {
             EXPECT_NEAR(d.dLatitude, kLat, 1e-6);
             EXPECT_EQ(d.dLongitude, -1.0);
         }},
    };
    // A closed camera is enough here, because the parser gets its 55 bytes through a pointer. With
    // no shutter offset set, the time text ends in the plain .250000.
    CtrlTestCamera cam;
    for (const BadBlockCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto b = Block();
        tc.spoil(b);
        _EKR_GPS_DATA d;
        memset(&d, 0xFF, sizeof(d)); // ints read -1
        // A double with all bytes 0xFF is a NaN, which compares unequal even to itself, so the two
        // coordinates need a marker that EXPECT_EQ can match.
        d.dLatitude = d.dLongitude = -1.0;
        EXPECT_EQ(cam.ParseGPSData_Ver1_SingleLine(b.data(), &d, true), EKR_ERROR_GPS_BAD_DATA);
        tc.kept(d);
    }
    // Year 2023 and fraction 1 are the edges that pass.
    auto b = Block(4, 4);
    _EKR_GPS_DATA d;
    memset(&d, 0, sizeof(d));
    EXPECT_EQ(cam.ParseGPSData_Ver1_SingleLine(b.data(), &d, false), EKR_OK);
    EXPECT_EQ(d.dtTime.iSecond, 0) << "a whole second carries";
    EXPECT_EQ(d.dtTime.iDay, 1);
    EXPECT_EQ(d.dtTime.iMonth, 3);
}

// Version 0: the record over the first 56 bytes of the frame, four characters
// to a 32-bit word in reverse order.
std::array<unsigned char, 56> Record0()
{
    // Character n of the record sits at offset n ^ 3, which reverses each group of four. A field
    // can therefore jump between words: the minutes "34" lie at 4 and 11.
    std::array<unsigned char, 56> f{};
    f[7] = 'A';
    Put(f, {6, 5}, "12");
    Put(f, {4, 11}, "34");
    Put(f, {10, 9}, "56");
    // The two time fractions are binary, not text, with the low byte first: 0x012C is 300 and
    // 0x270F is 9999.
    f[14] = 0x2C; // 300 ms
    f[15] = 0x01;
    f[44] = 0x0F; // 9999 tenths of a microsecond
    f[45] = 0x27;
    Put(f, {13, 12}, "31");
    Put(f, {19, 18}, "12");
    Put(f, {17, 16}, "24");
    f[23] = 'S';
    Put(f, {22, 21}, "33");
    Put(f, {20, 27}, "52");
    Put(f, {25, 24, 31, 30, 29}, "12345");
    f[35] = 'W';
    Put(f, {34, 33, 32}, "151");
    Put(f, {39, 38}, "12");
    Put(f, {36, 43, 42, 41, 40}, "50000");
    Put(f, {51, 50, 49, 48, 55, 54}, "0123.4");
    Put(f, {53, 52}, "07");
    return f;
}

TEST_F(GPS, Version0RecordDecodedFromAFrame)
{
    ASSERT_TRUE(Open());
    simCam->SetFpga(0x46, 0x01);
    auto f = Record0();
    _EKR_GPS_DATA d;
    // The 0x5A fill marks what the decoder does not write. An untouched int reads 0x5A5A5A5A,
    // which no valid record produces.
    memset(&d, 0x5A, sizeof(d));
    cam->ParseGPSData(f.data(), int(f.size()), &d);
    EXPECT_EQ(d.dtTime.iHour, 12);
    EXPECT_EQ(d.dtTime.iMinute, 34);
    EXPECT_EQ(d.dtTime.iSecond, 56);
    EXPECT_EQ(d.dtTime.iMillisecond, 300);
    EXPECT_EQ(d.dtTime.iTenthMicrosecond, 9999);
    EXPECT_EQ(d.dtTime.iDay, 31);
    EXPECT_EQ(d.dtTime.iMonth, 12);
    EXPECT_EQ(d.dtTime.iYear, 2024);
    EXPECT_NEAR(d.dLatitude, -(33.0 + 52.0 / 60 + 12345.0 / 600000), 1e-6);
    EXPECT_NEAR(d.dLongitude, -(151.0 + 12.0 / 60 + 50000.0 / 600000), 1e-6);
    EXPECT_EQ(d.iAltitude, 1234);
    EXPECT_EQ(d.iSatellites, 7);
    EXPECT_EQ((unsigned char)d.dtTime.szText[0], 0x5A) << "texts are not written for version 0";
    EXPECT_EQ((unsigned char)d.szPosition[0], 0x5A);

    // Not valid, or a frame too short to hold the record: the record stays.
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant);
        auto g = Record0();
        int len = int(g.size());
        if (variant == 0)
            g[7] = 'V';
        else
            len = 55;
        _EKR_GPS_DATA e;
        memset(&e, 0x5A, sizeof(e));
        cam->ParseGPSData(g.data(), len, &e);
        EXPECT_EQ(e.dtTime.iHour, 0x5A5A5A5A);
        EXPECT_EQ(e.iAltitude, 0x5A5A5A5A);
    }

    // Without a GPS unit nothing is filled.
    simCam->SetFpga(0x46, 0x00);
    // f is still the valid record that decoded above, so the untouched marker can only be due to
    // the missing unit.
    _EKR_GPS_DATA e;
    memset(&e, 0x5A, sizeof(e));
    cam->ParseGPSData(f.data(), int(f.size()), &e);
    EXPECT_EQ(e.dtTime.iHour, 0x5A5A5A5A);
}

_EKR_DATE_TIME Time(int y, int mo, int d, int h, int mi, int s, int ms, int tenth)
{
    _EKR_DATE_TIME t;
    memset(&t, 0, sizeof(t));
    t.iYear = y;
    t.iMonth = mo;
    t.iDay = d;
    t.iHour = h;
    t.iMinute = mi;
    t.iSecond = s;
    t.iMillisecond = ms;
    t.iTenthMicrosecond = tenth;
    return t;
}

struct AddCase {
    const char* name;
    _EKR_DATE_TIME from;
    long long us;
    _EKR_DATE_TIME to;
};

TEST(DateTimeAdd, CarriesAcrossMonthAndYearEnds)
{
    // Tenths of a microsecond run from 0 to 9999 within a millisecond. In the first row 1500 us is
    // 1 ms and 5000 tenths, so 1 ms and 2 tenths become 2 ms and 5002. In the year-end row 1 us
    // adds 10 tenths to 9999, which carries through every field and leaves 9.
    const AddCase cases[] = {
        {"no carry", Time(2023, 5, 5, 10, 0, 0, 1, 2), 1500, Time(2023, 5, 5, 10, 0, 0, 2, 5002)},
        {"second only", Time(2023, 5, 5, 10, 0, 5, 999, 9000), 100, Time(2023, 5, 5, 10, 0, 6, 0, 0)},
        {"February end, common year", Time(2023, 2, 28, 23, 59, 59, 999, 5000), 1000,
         Time(2023, 3, 1, 0, 0, 0, 0, 5000)},
        {"February end, leap year", Time(2024, 2, 28, 23, 59, 59, 999, 5000), 1000,
         Time(2024, 2, 29, 0, 0, 0, 0, 5000)},
        {"leap day to March", Time(2024, 2, 29, 23, 59, 59, 999, 5000), 1000, Time(2024, 3, 1, 0, 0, 0, 0, 5000)},
        {"2000 is a leap year", Time(2000, 2, 28, 23, 59, 59, 999, 0), 1000, Time(2000, 2, 29, 0, 0, 0, 0, 0)},
        {"1900 is not", Time(1900, 2, 28, 23, 59, 59, 999, 0), 1000, Time(1900, 3, 1, 0, 0, 0, 0, 0)},
        {"30-day month", Time(2023, 4, 30, 23, 59, 59, 999, 0), 1000, Time(2023, 5, 1, 0, 0, 0, 0, 0)},
        {"31-day month", Time(2023, 8, 31, 23, 59, 59, 999, 0), 1000, Time(2023, 9, 1, 0, 0, 0, 0, 0)},
        {"31 August is not a month end in the middle", Time(2023, 8, 30, 23, 59, 59, 999, 0), 1000,
         Time(2023, 8, 31, 0, 0, 0, 0, 0)},
        {"year end", Time(2023, 12, 31, 23, 59, 59, 999, 9999), 1, Time(2024, 1, 1, 0, 0, 0, 0, 9)},
        {"several seconds", Time(2023, 12, 31, 23, 59, 58, 0, 0), 3500000, Time(2024, 1, 1, 0, 0, 1, 500, 0)},
        {"a whole day", Time(2023, 2, 28, 12, 0, 0, 0, 0), 86400000000LL, Time(2023, 3, 1, 12, 0, 0, 0, 0)},
        {"negative is refused", Time(2023, 5, 5, 10, 0, 0, 1, 2), -1, Time(2023, 5, 5, 10, 0, 0, 1, 2)},
    };
    CtrlTestCamera cam;
    for (const AddCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        _EKR_DATE_TIME r = cam.DateTimeAdd(tc.from, tc.us);
        EXPECT_EQ(r.iYear, tc.to.iYear);
        EXPECT_EQ(r.iMonth, tc.to.iMonth);
        EXPECT_EQ(r.iDay, tc.to.iDay);
        EXPECT_EQ(r.iHour, tc.to.iHour);
        EXPECT_EQ(r.iMinute, tc.to.iMinute);
        EXPECT_EQ(r.iSecond, tc.to.iSecond);
        EXPECT_EQ(r.iMillisecond, tc.to.iMillisecond);
        EXPECT_EQ(r.iTenthMicrosecond, tc.to.iTenthMicrosecond);
    }
    // Years divisible by 4 are leap years, except centuries not divisible by 400: 2100 fails and
    // 2400 passes.
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_FALSE(isLeapYear(2100));
    EXPECT_TRUE(isLeapYear(2400));
    EXPECT_FALSE(isLeapYear(2023));
}

} // namespace
