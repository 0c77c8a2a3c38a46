/*
 * GPS time and position of CCameraBase.
 *
 * Boards with a GPS unit latch UTC time and position when the sensor reads two
 * chosen image lines (start and end line, FPGA registers 0x47..0x4A). Two
 * generations exist, told apart by the version in FPGA register 0x46 (bit 0:
 * unit present, bits 7..1: version):
 *  - version 0 writes a 56-byte text record over the first bytes of the frame,
 *    four characters to a 32-bit word in reverse order;
 *  - version 1 keeps one 55-byte block per line in FPGA registers (0x50.. for
 *    the start line, 0x90.. for the end line), with binary date and time, a
 *    fraction of a second and the position as text. Its time is moved on by
 *    the sensor's shutter offset, which only the model knows (GetSHR0Time).
 */
#include "CameraBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <initializer_list>
#include <string>

#include "EKRLog.h"

namespace {

const int kGPSRecordBytes = 56;   // version-0 record at the start of a frame
const int kGPSBlockBytes = 55;    // version-1 block per line
const unsigned short kGPSLineLow[2] = {FPGA_REG_GPS_START_LINE, FPGA_REG_GPS_END_LINE};
const unsigned short kGPSDataBase[2] = {FPGA_REG_GPS_START_DATA, FPGA_REG_GPS_END_DATA};

// The characters at the given offsets, in that order.
std::string Chars(const unsigned char* buf, std::initializer_list<int> offsets)
{
    std::string s;
    for (int o : offsets)
        s.push_back(char(buf[o]));
    return s;
}

long Number(const std::string& s) { return strtol(s.c_str(), nullptr, 10); }
float Real(const std::string& s) { return float(strtod(s.c_str(), nullptr)); }

// Altitude text such as "0056.7": the digits before the point followed by the
// one after it, as tenths of a metre (567). Without a point, all characters.
int Altitude(const std::string& s)
{
    std::string digits;
    size_t dot = s.find('.');
    if (dot == std::string::npos) {
        digits = s;
    } else {
        digits = s.substr(0, dot);
        if (dot + 1 < s.size())
            digits.push_back(s[dot + 1]);
    }
    return int(strtol(digits.c_str(), nullptr, 10));
}

// Degrees + minutes + fraction of a minute as the record stores them.
double Angle(float deg, float min, float frac)
{
    return double(deg) + double(min) / 60.0 + double(frac) / 600000.0;
}

void LogHex(const char* func, const unsigned char* buf, int from, int to)
{
    char text[3 * 64 + 1];
    int n = 0;
    for (int i = from; i < to && n + 4 < int(sizeof(text)); i++)
        n += snprintf(text + n, sizeof(text) - n, "%02x ", buf[i]);
    text[n] = 0;
    DbgPrint(-1, func, "%s\n", text);
}

int DaysInMonth(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return days[month - 1];
}

} // namespace

bool isLeapYear(int year)
{
    return year % 100 != 0 ? year % 4 == 0 : year % 400 == 0;
}

bool CCameraBase::GPSCheck()
{
    unsigned char board = 0;
    if (!ReadFPGAREG(FPGA_REG_BOARD, &board)) {
        DbgPrint(-1, "GPSCheck", "Failed to get main board type\n");
        return false;
    }
    if (board == 1)
        return false;
    unsigned char ver = 0;
    if (!ReadFPGAREG(FPGA_REG_GPS_VER, &ver))
        return false;
    return (ver & 1) != 0;
}

int CCameraBase::GPSVer()
{
    unsigned char ver = 0;
    if (!ReadFPGAREG(FPGA_REG_GPS_VER, &ver) || !(ver & 1))
        return -1;
    return int((signed char)ver) >> 1;
}

int CCameraBase::GPSSetLine(int which, int line)
{
    if (which < 0 || which > 1 || line < 0 || line >= iMaxHeight)
        return EKR_ERROR_GPS_LINE_RANGE;
    std::lock_guard<CMutex> lock(mtxUsb);
    WriteFPGAREG(FPGA_REG_HOLD, 1);
    bool ok = WriteFPGAREG(kGPSLineLow[which], line & 0xFF) &&
              WriteFPGAREG(kGPSLineLow[which] + 1, (line >> 8) & 0xFF);
    WriteFPGAREG(FPGA_REG_HOLD, 0);
    return ok ? EKR_OK : EKR_ERROR_GPS_REGISTER;
}

int CCameraBase::GPSGetLine(int which, int& line)
{
    if (which < 0 || which > 1)
        return EKR_ERROR_GPS_LINE_RANGE;
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char lo = 0, hi = 0;
    if (!ReadFPGAREG(kGPSLineLow[which], &lo) || !ReadFPGAREG(kGPSLineLow[which] + 1, &hi))
        return EKR_ERROR_GPS_REGISTER;
    line = hi * 256 + lo;
    return EKR_OK;
}

int CCameraBase::GPSGetData(_EKR_GPS_DATA* start, _EKR_GPS_DATA* end)
{
    if (!GPSCheck()) {
        DbgPrint(-1, "GPSGetData", "the camera do not support GPS\n");
        return EKR_ERROR_GPS_UNSUPPORTED;
    }
    int ver = GPSVer();
    if (ver <= 0) {
        DbgPrint(-1, "GPSGetData", "the current GPS ver is %d but wanted >= 1", ver);
        return EKR_ERROR_GPS_VERSION;
    }
    return ParseGPSData_Ver1(start, end);
}

void CCameraBase::ParseGPSData(unsigned char* frame, int frameLen, _EKR_GPS_DATA* data)
{
    int ver = GPSVer();
    DbgPrint(-1, "ParseGPSData", "GPS ver: %d\n", ver);
    if (!data)
        return;
    if (ver == 0) {
        if (!frame || frameLen < kGPSRecordBytes) {
            DbgPrint(-1, "ParseGPSData", "frame too small for a GPS record: %d\n", frameLen);
            return;
        }
        ParseGPSData_Ver0(frame, data);
    } else if (ver == 1) {
        _EKR_GPS_DATA scratch;
        memset(&scratch, 0, sizeof(scratch));
        ParseGPSData_Ver1(data, &scratch);
    } else {
        DbgPrint(-1, "ParseGPSData", "Unrecognized GPS ver: %d\n", ver);
    }
}

int CCameraBase::ParseGPSData_Ver0(unsigned char* f, _EKR_GPS_DATA* data)
{
    DbgPrint(-1, "ParseGPSData_Ver0", "Cambase start ParseGPSData");
    LogHex("ParseGPSData_Ver0", f, 0, 28);
    LogHex("ParseGPSData_Ver0", f, 28, kGPSRecordBytes);
    if (f[7] != 'A')
        return 1;

    _EKR_DATE_TIME& t = data->dtTime;
    t.iHour = int(Number(Chars(f, {6, 5})));
    t.iMinute = int(Number(Chars(f, {4, 11})));
    t.iSecond = int(Number(Chars(f, {10, 9})));
    t.iMillisecond = f[14] | (f[15] << 8);
    t.iTenthMicrosecond = f[44] | (f[45] << 8);
    t.iDay = int(Number(Chars(f, {13, 12})));
    t.iMonth = int(Number(Chars(f, {19, 18})));
    t.iYear = int(Number(Chars(f, {17, 16}))) + 2000;

    double lat = Angle(Real(Chars(f, {22, 21})), Real(Chars(f, {20, 27})),
                       Real(Chars(f, {25, 24, 31, 30, 29})));
    data->dLatitude = f[23] == 'S' ? -lat : lat;
    double lon = Angle(Real(Chars(f, {34, 33, 32})), Real(Chars(f, {39, 38})),
                       Real(Chars(f, {36, 43, 42, 41, 40})));
    data->dLongitude = f[35] == 'W' ? -lon : lon;

    data->iAltitude = Altitude(Chars(f, {51, 50, 49, 48, 55, 54}));
    data->iSatellites = int(Number(Chars(f, {53, 52})));
    DbgPrint(-1, "ParseGPSData_Ver0", "ParseGPS At, %d, SaNum, %d\n", data->iAltitude, data->iSatellites);
    return 1;
}

int CCameraBase::ParseGPSData_Ver1(_EKR_GPS_DATA* start, _EKR_GPS_DATA* end)
{
    int code = ReadGPSDataFromFPGA_Ver1(0, start);
    if (code != EKR_OK) {
        DbgPrint(-1, "ParseGPSData_Ver1", "Failed to get start line GPS data\n");
        return code;
    }
    code = ReadGPSDataFromFPGA_Ver1(1, end);
    if (code != EKR_OK)
        DbgPrint(-1, "ParseGPSData_Ver1", "Failed to get end line GPS data\n");
    return code;
}

int CCameraBase::ReadGPSDataFromFPGA_Ver1(int which, _EKR_GPS_DATA* data)
{
    if (which < 0 || which > 1 || !data)
        return EKR_ERROR_GPS_LINE_RANGE;
    unsigned char block[kGPSBlockBytes + 1];
    memset(block, 0, sizeof(block));
    {
        // One consistent block: no other register sequence of this camera
        // runs between the reads.
        std::lock_guard<CMutex> lock(mtxUsb);
        for (int i = 0; i < kGPSBlockBytes; i++) {
            unsigned short reg = kGPSDataBase[which] + i;
            if (!ReadFPGAREG(reg, &block[i])) {
                DbgPrint(-1, "ReadGPSDataFromFPGA_Ver1", "Failed to Read FPGA Reg: 0x%x\n", reg);
                return EKR_ERROR_GPS_REGISTER;
            }
        }
    }
    LogHex("ReadGPSDataFromFPGA_Ver1", block, 0, kGPSBlockBytes);
    return ParseGPSData_Ver1_SingleLine(block, data, which == 0);
}

int CCameraBase::ParseGPSData_Ver1_SingleLine(unsigned char* b, _EKR_GPS_DATA* data, bool isStart)
{
    const char* func = "ParseGPSData_Ver1_SingleLine";
    _EKR_DATE_TIME& t = data->dtTime;
    if (b[0] != 'A') {
        DbgPrint(-1, func, "FPGA GPS time flag register wanted 'A' but get '%c'\n", b[0]);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    t.iYear = (signed char)b[3] + 2000;
    if ((signed char)b[3] <= 22) {
        DbgPrint(-1, func, "Invalid year: %d\n", t.iYear);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    t.iMonth = (signed char)b[2];
    if (t.iMonth < 1 || t.iMonth > 12) {
        DbgPrint(-1, func, "Invalid month: %d\n", t.iMonth);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    t.iDay = (signed char)b[1];
    t.iHour = (signed char)b[9];
    t.iMinute = (signed char)b[8];
    t.iSecond = (signed char)b[7];

    uint32_t num = uint32_t(b[16]) | uint32_t(b[17]) << 8 | uint32_t(b[18]) << 16 | uint32_t(b[19]) << 24;
    uint32_t den = uint32_t(b[20]) | uint32_t(b[21]) << 8 | uint32_t(b[22]) << 16 | uint32_t(b[23]) << 24;
    // A zero denominator gives no fraction at all; it is as invalid as one above 1.
    long double frac = den ? (long double)num / den : 2.0L;
    if (frac > 1) {
        DbgPrint(-1, func, "Invalid microsecond data:%f\n", den ? double(frac) : 0.0);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    t.iMillisecond = int(frac * 1000);
    t.iTenthMicrosecond = int(frac * 10000000) - t.iMillisecond * 10000;
    DbgPrint(-1, func, "Before, MSecond: %d, USecond: %d\n", t.iMillisecond, t.iTenthMicrosecond);

    float shr0 = 0;
    if (!GetSHR0Time(shr0)) {
        DbgPrint(-1, func, "Failed to get SHR0 time\n");
        shr0 = 0;
    }
    t = DateTimeAdd(t, (long long)shr0);
    DbgPrint(-1, func, "After add SHR0, MSecond: %d, USecond: %d\n", t.iMillisecond, t.iTenthMicrosecond);

    memset(t.szText, 0, sizeof(t.szText));
    snprintf(t.szText, sizeof(t.szText), "%d-%02d-%02dUTC%02d:%02d:%02d.%03d%03d", t.iYear, t.iMonth,
             t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, t.iTenthMicrosecond / 10);
    DbgPrint(-1, func, isStart ? "GPS Sta time: %s\n" : "GPS End time: %s\n", t.szText);

    const char latFlag = char(b[24]);
    if (latFlag != 'N' && latFlag != 'S') {
        DbgPrint(-1, func, "FPGA GPS latitude flag register wanted 'N' or 'S' but get '%c'\n", latFlag);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    double lat = Angle(Real(Chars(b, {34, 33})), Real(Chars(b, {32, 31})), Real(Chars(b, {29, 28, 27, 26})));
    data->dLatitude = latFlag == 'S' ? -lat : lat;

    const char lonFlag = char(b[35]);
    if (lonFlag != 'E' && lonFlag != 'W') {
        DbgPrint(-1, func, "FPGA GPS longitude flag register wanted 'E' or 'W' but get '%c'\n", lonFlag);
        return EKR_ERROR_GPS_BAD_DATA;
    }
    double lon = Angle(Real(Chars(b, {46, 45, 44})), Real(Chars(b, {43, 42})), Real(Chars(b, {40, 39, 38, 37})));
    data->dLongitude = lonFlag == 'W' ? -lon : lon;

    data->iAltitude = Altitude(Chars(b, {52, 51, 50, 49, 48}));
    data->iSatellites = int(Number(Chars(b, {54, 53})));

    memset(data->szPosition, 0, sizeof(data->szPosition));
    snprintf(data->szPosition, sizeof(data->szPosition), "%.6f%c,%.6f%c", data->dLongitude, lonFlag,
             data->dLatitude, latFlag);
    DbgPrint(-1, func, "GPS, Lon: %f, Lat: %f, Alt: %.1f, SatNum: %d\n", data->dLongitude, data->dLatitude,
             data->iAltitude / 10.0, data->iSatellites);
    return EKR_OK;
}

/*
 * Adds a non-negative number of microseconds to a date and time, carrying into
 * seconds, minutes, hours, days, months and years (Gregorian leap years).
 */
_EKR_DATE_TIME CCameraBase::DateTimeAdd(_EKR_DATE_TIME dt, long long us)
{
    const char* func = "DateTimeAdd";
    if (us < 0) {
        DbgPrint(-1, func,
                 "Calculations for negative numbers are not currently supported. This feature will be "
                 "added in the future. \n");
        return dt;
    }
    const long long kTicksPerSecond = 10000000; // 0.1 us ticks
    long long t = (long long)dt.iMillisecond * 10000 + dt.iTenthMicrosecond + us * 10;
    long long carry = t / kTicksPerSecond;
    t %= kTicksPerSecond;
    dt.iMillisecond = int(t / 10000);
    dt.iTenthMicrosecond = int(t % 10000);
    if (carry == 0)
        return dt;

    long long sec = dt.iSecond + carry;
    if (sec >= 60) {
        DbgPrint(-1, func, "Minute Increase\n");
        long long min = dt.iMinute + sec / 60;
        sec %= 60;
        if (min >= 60) {
            DbgPrint(-1, func, "Hour Increase\n");
            long long hour = dt.iHour + min / 60;
            min %= 60;
            if (hour >= 24) {
                DbgPrint(-1, func, "Day Increase\n");
                long long days = hour / 24;
                hour %= 24;
                // Day by day over month ends; a day count can be large only
                // for a large offset, and then this walks months, not days.
                long long day = dt.iDay + days;
                int month = dt.iMonth, year = dt.iYear;
                while (month >= 1 && month <= 12 && day > DaysInMonth(month, year)) {
                    int dim = DaysInMonth(month, year);
                    if (month == 2)
                        DbgPrint(-1, func, isLeapYear(year) ? "Leap year Fre month Increase\n"
                                                            : "Noleap year Fre month Increase\n");
                    else if (dim == 30)
                        DbgPrint(-1, func, "small month Increase\n");
                    else
                        DbgPrint(-1, func, "big month Increase\n");
                    day -= dim;
                    if (++month > 12) {
                        DbgPrint(-1, func, "year Increase\n");
                        month = 1;
                        year++;
                    }
                }
                dt.iDay = int(day);
                dt.iMonth = month;
                dt.iYear = year;
            }
            dt.iHour = int(hour);
        }
        dt.iMinute = int(min);
    }
    dt.iSecond = int(sec);
    return dt;
}
