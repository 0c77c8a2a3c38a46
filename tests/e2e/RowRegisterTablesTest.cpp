// The row's case of the sensor register tables: after the start-up and every
// mode change the class has (each bin in 8- and 16-bit output, with and
// without high speed and hardware bin), the simulator's request log holds
// each table the class's records give as the rows the camera is sent (its
// writes, in order, one right after the other, nothing for its placeholder
// rows), and a few rows typed from the sensors' descriptions are among them.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ClassRow.h"

namespace row_register_tables {

using Write = std::pair<uint16_t, uint16_t>; // register, value as the request carries it

// The register writes of one request the simulator logged, in order.
std::vector<Write> LoggedWrites(const sim::Camera& cam, uint8_t bRequest)
{
    std::vector<Write> v;
    for (const sim::RegisterWrite& w : cam.RegisterWrites(bRequest))
        v.emplace_back(w.usReg, w.usValue);
    return v;
}

uint16_t Carried(uint16_t usValue, uint8_t bRequest)
{
    return bRequest == sim::kReqWriteReg8 ? static_cast<uint16_t>(usValue & 0xFF) : usValue;
}

// The writes a table makes: its rows but pauses and placeholders.
std::vector<Write> SentRows(const RowTable& t)
{
    std::vector<Write> v;
    for (const REG_ENTRY& e : t.list)
        if (RegRowSent(e) && e.reg != REG_PAUSE)
            v.emplace_back(e.reg, Carried(e.value, t.bRequest));
    return v;
}

// The registers of the placeholder rows before the table's first write and
// after its last (a write of one of them next to the table's run would be a
// placeholder sent).
void EdgePlaceholders(const RegList& t, std::vector<uint16_t>* pvBefore, std::vector<uint16_t>* pvAfter)
{
    int iFirst = 0, iLast = t.iCount - 1;
    while (iFirst < t.iCount && (!RegRowSent(t.pEntries[iFirst]) || t.pEntries[iFirst].reg == REG_PAUSE)) {
        if (!RegRowSent(t.pEntries[iFirst]))
            pvBefore->push_back(t.pEntries[iFirst].reg);
        iFirst++;
    }
    while (iLast >= 0 && (!RegRowSent(t.pEntries[iLast]) || t.pEntries[iLast].reg == REG_PAUSE)) {
        if (!RegRowSent(t.pEntries[iLast]))
            pvAfter->push_back(t.pEntries[iLast].reg);
        iLast--;
    }
}

bool Holds(const std::vector<uint16_t>& v, uint16_t usReg)
{
    return std::find(v.begin(), v.end(), usReg) != v.end();
}

// Whether vRun stands in vLog as one unbroken run of writes, with neither
// neighbour a write to one of the registers given.
bool HoldsRun(const std::vector<Write>& vLog, const std::vector<Write>& vRun, const std::vector<uint16_t>& vNotBefore,
              const std::vector<uint16_t>& vNotAfter)
{
    if (vRun.empty() || vRun.size() > vLog.size())
        return vRun.empty();
    for (size_t i = 0; i + vRun.size() <= vLog.size(); i++) {
        if (!std::equal(vRun.begin(), vRun.end(), vLog.begin() + static_cast<long>(i)))
            continue;
        const bool bBeforeClean = i == 0 || !Holds(vNotBefore, vLog[i - 1].first);
        const size_t szEnd = i + vRun.size();
        const bool bAfterClean = szEnd == vLog.size() || !Holds(vNotAfter, vLog[szEnd].first);
        if (bBeforeClean && bAfterClean)
            return true;
    }
    return false;
}

// Rows of a family's tables as its sensor's description gives them, one
// after the other as the camera must receive them (the rows between them in
// the table are placeholders, or pauses, which send nothing).
struct TypedRows {
    const char* pszFamily;
    const char* pszWhat;
    uint8_t bRequest;
    std::vector<Write> vRows;
};

const TypedRows kTypedRows[] = {
    // Rows 7 and 8 of the start-up table (an initial shutter start and gain
    // code of 20), then, past rows 9 to 92 and a pause, standby off.
    {"812", "start-up rows 7, 8, 94", sim::kReqWriteReg8, {{0x3059, 0x03}, {0x30E8, 0x14}, {0x3000, 0x00}}},
    // The last of the sixteen opening rows, rows 20 and 29 (the clamp) and the last row.
    {"816", "start-up rows 15, 20, 29, 141", sim::kReqWriteReg8,
     {{0x3032, 0x01}, {0x321C, 0x00}, {0x3258, 0x00}, {0x3921, 0x0E}}},
    // The 16-bit full table's six given rows and its last row.
    {"824", "16-bit full table", sim::kReqWriteReg8,
     {{0x001, 0x00}, {0x028, 0x0A}, {0x067, 0x30}, {0x0A9, 0x00}, {0x006, 0x1D}, {0x016, 0x02}, {0xA88, 0x03}}},
    // The 3x3 table: its six given rows and 0xA96 = 1 last.
    {"824", "3 x 3 table", sim::kReqWriteReg8,
     {{0x001, 0x89}, {0x028, 0x04}, {0x067, 0x00}, {0x0A9, 0x02}, {0x006, 0x27}, {0x016, 0x03}, {0xA96, 0x01}}},
    // The opening rows (the pause sends nothing), then the four 0x11 rows and the last four.
    {"817", "start-up table", sim::kReqWriteReg8,
     {{0x1EE, 0x01}, {0x000, 0x04}, {0x003, 0x10}, {0x018, 0x01}, {0x027, 0x06}, {0x051, 0x08}, {0x66E, 0x11},
      {0x671, 0x11}, {0x674, 0x11}, {0x677, 0x11}, {0x7CC, 0x0A}, {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01}}},
    // The full read-out's table: its five given rows.
    {"820", "full read-out table", sim::kReqWriteReg8,
     {{0x00, 0x00}, {0x17, 0x1A}, {0x24, 0xF0}, {0x633, 0x03}, {0x924, 0x00}}},
    // The 22 given writes of the start-up table, in table order.
    {"804", "start-up table", sim::kReqWriteReg8,
     {{0x200, 0x04}, {0x201, 0x01}, {0x234, 0xF9}, {0x23B, 0x10}, {0x23C, 0x03}, {0x24F, 0x02}, {0x251, 0xF2},
      {0x252, 0x04}, {0x25A, 0x42}, {0x260, 0x0A}, {0x263, 0x04}, {0x266, 0x02}, {0x4A0, 0x01}, {0x4A1, 0x0F},
      {0x4A2, 0xFF}, {0x4A3, 0x07}, {0x500, 0x4D}, {0x502, 0xAD}, {0x50A, 0x86}, {0x50B, 0x10}, {0x50C, 0x0E},
      {0x50D, 0x11}}},
    // The start-up table's first rows: its registers 0x04 and 0x07 take the
    // 12-bit mode's values, which are the start-up values.
    {"853", "start-up table", sim::kReqWriteReg16,
     {{0x00A, 0x0001}, {0x001, 0x002C}, {0x002, 0x0003}, {0x003, 0x07E9}, {0x000, 0x0003}, {0x004, 0x0167},
      {0x005, 0x1000}, {0x006, 0x7400}, {0x007, 0x01EF}}},
    // The sequencer's load control and its first five words; then the first
    // analog row. Its last four words are not sent: the word port would put
    // them at positions 5 to 8, the unknown words between being skipped.
    {"818", "sequencer", sim::kReqWriteReg16,
     {{0x3088, 0x8000}, {0x3086, 0x0225}, {0x3086, 0x5050}, {0x3086, 0x2D26}, {0x3086, 0x0828}, {0x3086, 0x0D17},
      {0x309E, 0x0000}}},
};

// Sets the largest region the class takes at a bin and format: the full
// frame (which the row's rules give without the sensor's bins), else that
// frame cut to a whole number of larger units, as a sensor-binned read-out
// may need. Without high speed and hardware bin the full frame must do.
void SetLargeRegion(const RowCamera& cam, int iBin, EKR_IMG_TYPE eType, bool bPlainMode)
{
    const Shot full = cam.FullFrame(iBin, eType);
    if (EKRSetROIFormat(cam.id, full.iWidth, full.iHeight, iBin, eType) == EKR_OK)
        return;
    EXPECT_FALSE(bPlainMode) << "full frame refused at bin " << iBin << " in format " << eType;
    for (int iUnit : {16, 32, 64, 128}) {
        if (EKRSetROIFormat(cam.id, full.iWidth - full.iWidth % iUnit, full.iHeight - full.iHeight % iUnit, iBin,
                            eType) == EKR_OK)
            return;
    }
}

// Drives every mode change: each bin in 8-bit and (where offered) 16-bit
// output at the full frame, with high speed and hardware bin off and on
// where the class lists them (switched at the full frame of bin 1, which
// every mode accepts).
void DriveModeChanges(const RowCamera& cam)
{
    std::vector<EKR_IMG_TYPE> vTypes = {EKR_IMG_RAW8};
    if (cam.Offers(EKR_IMG_RAW16))
        vTypes.push_back(EKR_IMG_RAW16);
    const bool bHighSpeed = cam.Lists(EKR_HIGH_SPEED_MODE);
    const bool bHardBin = cam.Lists(EKR_HARDWARE_BIN);
    const Shot base = cam.FullFrame(1, EKR_IMG_RAW8);
    auto toBase = [&] { EXPECT_EQ(EKRSetROIFormat(cam.id, base.iWidth, base.iHeight, 1, EKR_IMG_RAW8), EKR_OK); };
    for (int iHighSpeed = 0; iHighSpeed <= (bHighSpeed ? 1 : 0); iHighSpeed++) {
        toBase();
        if (bHighSpeed) {
            EXPECT_EQ(EKRSetControlValue(cam.id, EKR_HIGH_SPEED_MODE, iHighSpeed, EKR_FALSE), EKR_OK);
        }
        for (int iHardBin = 0; iHardBin <= (bHardBin ? 1 : 0); iHardBin++) {
            toBase();
            if (bHardBin) {
                EXPECT_EQ(EKRSetControlValue(cam.id, EKR_HARDWARE_BIN, iHardBin, EKR_FALSE), EKR_OK);
            }
            for (int iBin : cam.Bins())
                for (EKR_IMG_TYPE eType : vTypes)
                    SetLargeRegion(cam, iBin, eType, iHighSpeed == 0 && iHardBin == 0);
        }
    }
    toBase();
    if (bHardBin)
        EKRSetControlValue(cam.id, EKR_HARDWARE_BIN, 0, EKR_FALSE);
    if (bHighSpeed)
        EKRSetControlValue(cam.id, EKR_HIGH_SPEED_MODE, 0, EKR_FALSE);
}

} // namespace row_register_tables

// Start-up (the log holds the row's opening and initialisation) and every
// mode change; then every table of the class is in the log as the rows it
// sends, one after the other, and no write next to it is one of its
// placeholder rows.
EKR_ROW_CASE(5, RegisterTables)
{
    using namespace row_register_tables;
    DriveModeChanges(cam);
    for (const RowTable& t : cam.facts.vTables) {
        SCOPED_TRACE("table " + t.strName);
        const std::vector<Write> vSent = SentRows(t);
        std::vector<uint16_t> vBefore, vAfter;
        EdgePlaceholders(t.list, &vBefore, &vAfter);
        EXPECT_TRUE(HoldsRun(LoggedWrites(*cam.pSim, t.bRequest), vSent, vBefore, vAfter))
            << t.list.iCount << " rows, " << vSent.size()
            << " of them writes: not in the log as one run (a row missing, out of order, or a placeholder sent)";
    }
    for (const TypedRows& typed : kTypedRows) {
        if (cam.facts.pszFamily == nullptr || std::strcmp(typed.pszFamily, cam.facts.pszFamily) != 0)
            continue;
        SCOPED_TRACE(std::string("family ") + typed.pszFamily + ", " + typed.pszWhat);
        EXPECT_TRUE(HoldsRun(LoggedWrites(*cam.pSim, typed.bRequest), typed.vRows, {}, {}))
            << "the given rows are not written one right after the other";
    }
}

namespace row_register_tables {

// Every family the typed rows name is a family of a built class (else its
// rows would never be checked).
TEST(RowRegisterTables, TypedRowsNameFamiliesOfBuiltClasses)
{
    for (const TypedRows& typed : kTypedRows) {
        bool bFound = false;
        RowFacts facts;
        for (const CameraClassRow& row : BuiltCameraClasses())
            if (!row.bTestModel && FactsOf(row.strClass, &facts) && facts.pszFamily != nullptr &&
                std::strcmp(facts.pszFamily, typed.pszFamily) == 0)
                bFound = true;
        EXPECT_TRUE(bFound) << typed.pszFamily << " " << typed.pszWhat;
    }
}

} // namespace row_register_tables
