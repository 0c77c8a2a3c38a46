// The edition record: what one camera class sets in its constructor, as data.
//
// Every camera class of every skeleton is described by one CameraRecord:
// identity, geometry, limits and defaults, reference gains, capabilities, the
// camera-object behaviour flags, thermometer, heater, cooler drive, USB
// controller, frame layout on the link and 16-bit sample encoding. One
// function (ApplyCameraRecord, ApplyRecord.h) copies it into a camera object;
// nothing else copies these fields. What only one skeleton needs lives in that
// skeleton's own family record (for instance FrameBufferFamily).
//
// Records are written with designated initialisers. The defaults below are
// neutral (a control or capability is off until a record turns it on); the
// fields without a neutral value start visibly unset (kUnset, kUnsetReal,
// null names) and CheckCameraRecord fails the build for a record that leaves
// one of them unset, naming the field:
//
//     static_assert(CheckCameraRecord(kMC_Pro));
//
// Header only and free of library dependencies: the simulator reads the same
// records to build its simulated cameras.
#ifndef EKR_CAMERARECORD_H
#define EKR_CAMERARECORD_H

#include <climits>
#include <initializer_list>

// An integer a record must set.
inline constexpr int kUnset = INT_MIN;
// A real a record must set (every such quantity is positive).
inline constexpr double kUnsetReal = -1.0;

// Which thermometer the board carries (the core's TEMP_SENSOR_TYPE values).
enum class RecordThermometer { TMP100 = 0, ADC081 = 1, AD7142 = 2, TMP451 = 3, SensorInside = 4 };
// How the cooler power is driven (the core's iCoolerCtrlType).
enum class RecordCoolerDrive { None, VendorRequest, FpgaRegister };
// The USB controller of the camera.
enum class RecordController { FX3, FX2 };
// How a frame is framed on the link (see FrameLayout.h).
enum class RecordFrameLayout { FpgaMarks, DirectMarks, Usb2Head, Unmarked };
// How 16-bit samples arrive.
enum class RecordSample16 {
    LittleEndian,  // the sample as it is, little-endian
    SwappedHigh12, // bytes (lo, hi) hold a 12-bit sample as hi:lo, MSB-aligned on output
    HighFirst,     // first byte high: the sample byte-swapped
    HighFirst10,   // first byte high, the pixel in the top 10 bits: byte-swapped, shifted right by 6
};

struct CameraRecord {
    // ---- Identity --------------------------------------------------------------
    const char* pszClass = nullptr;     // class name; selects the product ID (ProductIds.h)
    const char* pszName = nullptr;      // reported name
    const char* pszShortName = nullptr; // settings key
    bool bCooled = false;               // built on the cooled layer
    bool bColor = false;                // colour sensor: white balance, RGB24, Y8, colour read-out
    int iBayerPattern = 0;              // colour-filter layout (colour editions)
    bool bST4Port = false;              // guide port fitted
    bool bFrameBuffer = false;          // DDR frame buffer fitted (and on at start)
    bool bUSB3Camera = false;           // the camera is a USB 3 device

    // ---- Geometry --------------------------------------------------------------
    int iMaxWidth = kUnset;
    int iMaxHeight = kUnset;
    double dPixelSize = kUnsetReal;     // micrometres
    int iBitDepth = kUnset;             // ADC bits
    signed char acBins[16] = {};        // supported bins, zero-terminated; must start with 1
    float fElecPerADU = static_cast<float>(kUnsetReal); // electrons per ADU at unity

    // ---- Limits and defaults ------------------------------------------------------
    int iGainMin = kUnset, iGainMax = kUnset, iGainDefault = kUnset;
    int iExpMin = kUnset, iExpMax = kUnset, iExpDefault = kUnset; // microseconds
    int iGammaMin = 1, iGammaMax = 100, iGammaDefault = 50;       // 50 is neutral
    int iOffsetMin = kUnset, iOffsetMax = kUnset, iOffsetDefault = kUnset;
    int iBandwidthMin = kUnset, iBandwidthMax = kUnset;
    int iWBMin = 0, iWBMax = 0, iWBRDefault = 0, iWBBDefault = 0; // colour editions only
    int iAutoGainMax = kUnset;          // highest gain of auto exposure

    // ---- Reference gains (-1: none published) --------------------------------------
    int iLowGain = -1, iUnityGain = -1, iHighGain = -1;
    int iOffsetLowGain = -1, iOffsetUnityGain = -1, iOffsetHighGain = -1;

    // ---- Timing and bandwidth at construction ------------------------------------
    int usPkg = kUnset;                 // line length
    int iFPSPerc = kUnset;              // bandwidth percent
    int iFPSPercUSB3Default = kUnset;   // bandwidth default on a USB 3 host
    bool bAutoFPS = false;              // automatic bandwidth at start

    // ---- Capabilities: controls and formats offered (RGB24, Y8, WB follow bColor) --
    bool bCtrlGain = false, bCtrlExposure = false, bCtrlOffset = false;
    bool bCtrlBandwidth = false, bCtrlBandwidthAuto = false;
    bool bCtrlTemperature = false, bCtrlHardwareBin = false, bCtrlHighSpeed = false;
    bool bCtrlAntiDewHeater = false;    // the anti-dew heater's switch (cooled editions)
    bool bCtrlOverClock = false;        // the sensor clock's over-clock percent
    bool bSupportRAW8 = false, bSupportRAW16 = false;
    // Modes the model can run, also where it offers no control for them and a
    // saved setting is the only way in (a listed control implies the mode).
    bool bCanHardwareBin = false, bCanHighSpeed = false;
    // The pattern adjustment of mono editions (offered when the range is not
    // empty) and hardware bins that sum rather than average.
    int iPatternMin = 0, iPatternMax = 0;
    bool bHardBinSum = false;
    bool bAutoBlackLevel = false;       // automatic black level at start (before the saved settings)

    // ---- Board ------------------------------------------------------------------------
    RecordThermometer eThermometer = RecordThermometer::TMP100;
    int iHeaterType = 0;                // anti-dew heater kind, 0 none
    RecordCoolerDrive eCoolerDrive = RecordCoolerDrive::None;
    RecordController eController = RecordController::FX3;
    RecordFrameLayout eFrameLayout = RecordFrameLayout::FpgaMarks;
    RecordSample16 eSample16 = RecordSample16::LittleEndian;
};

// Calling this in a constant expression fails the build; the error shows the
// line of the check and with it the field left unset.
void RequiredRecordFieldIsUnset(const char* field);

#define EKR_REQUIRE_FIELD(rec, field, unset)                                                                   \
    if ((rec).field == (unset))                                                                                \
        RequiredRecordFieldIsUnset(#field);

// True for a complete record; in a constant expression an incomplete record
// fails the build at the check of its first unset field.
constexpr bool CheckCameraRecord(const CameraRecord& r)
{
    if (r.pszClass == nullptr)
        RequiredRecordFieldIsUnset("pszClass");
    if (r.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (r.pszShortName == nullptr)
        RequiredRecordFieldIsUnset("pszShortName");
    EKR_REQUIRE_FIELD(r, iMaxWidth, kUnset)
    EKR_REQUIRE_FIELD(r, iMaxHeight, kUnset)
    EKR_REQUIRE_FIELD(r, dPixelSize, kUnsetReal)
    EKR_REQUIRE_FIELD(r, iBitDepth, kUnset)
    if (r.acBins[0] != 1)
        RequiredRecordFieldIsUnset("acBins");
    EKR_REQUIRE_FIELD(r, fElecPerADU, kUnsetReal)
    EKR_REQUIRE_FIELD(r, iGainMin, kUnset)
    EKR_REQUIRE_FIELD(r, iGainMax, kUnset)
    EKR_REQUIRE_FIELD(r, iGainDefault, kUnset)
    EKR_REQUIRE_FIELD(r, iExpMin, kUnset)
    EKR_REQUIRE_FIELD(r, iExpMax, kUnset)
    EKR_REQUIRE_FIELD(r, iExpDefault, kUnset)
    EKR_REQUIRE_FIELD(r, iOffsetMin, kUnset)
    EKR_REQUIRE_FIELD(r, iOffsetMax, kUnset)
    EKR_REQUIRE_FIELD(r, iOffsetDefault, kUnset)
    EKR_REQUIRE_FIELD(r, iBandwidthMin, kUnset)
    EKR_REQUIRE_FIELD(r, iBandwidthMax, kUnset)
    EKR_REQUIRE_FIELD(r, iAutoGainMax, kUnset)
    EKR_REQUIRE_FIELD(r, usPkg, kUnset)
    EKR_REQUIRE_FIELD(r, iFPSPerc, kUnset)
    EKR_REQUIRE_FIELD(r, iFPSPercUSB3Default, kUnset)
    return true;
}

// Compile-time string equality (class names against records and the product table).
constexpr bool RecordNamesEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Sets the record's bin list (zero-terminated; at most 15 bins).
constexpr void SetRecordBins(CameraRecord& r, std::initializer_list<int> bins)
{
    int i = 0;
    for (int b : bins)
        if (i < 15)
            r.acBins[i++] = static_cast<signed char>(b);
    for (; i < 16; i++)
        r.acBins[i] = 0;
}

// The edition's bins as listed: a zero-terminated list that starts with 1 and
// rises.
constexpr bool RecordBinsWellFormed(const CameraRecord& r)
{
    if (r.acBins[0] != 1)
        return false;
    int i = 1;
    for (; i < 16 && r.acBins[i] != 0; i++)
        if (r.acBins[i] <= r.acBins[i - 1])
            return false;
    return i < 16;
}

#endif // EKR_CAMERARECORD_H
