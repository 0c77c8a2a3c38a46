// The data that tells one family of frame-buffer cameras, and one edition of a
// family, from another.
//
// Every FPGA frame-buffer camera class runs the one skeleton of
// FrameBufferCamera.h: the same sensor and FPGA programming order, timing
// model, capture and trigger threads and image read-out. What a family changes
// is data: its start-up register table, its read-out modes, its window, gain,
// shutter and bandwidth rules; what an edition changes is its names, product,
// colour, cooling, limits and defaults. A family is one FrameBufferFamily
// constant; an edition one FrameBufferEdition constant. The few steps that
// data cannot express are virtual hooks of the skeleton (see there).
//
// Header only and free of library dependencies: the simulator reads the same
// records to build its simulated cameras.
#ifndef EKR_FRAMEBUFFERFAMILY_H
#define EKR_FRAMEBUFFERFAMILY_H

#include "common/RegEntry.h"

// The sensor read-out modes of the skeleton.
enum FB_MODE {
    FB_MODE_HARDWARE_BIN = 0, // the sensor bins 2x2 itself (bin 2 or 4 with hardware bin on)
    FB_MODE_HIGH_SPEED = 1,   // normal read-out with the high-speed ADC
    FB_MODE_NORMAL = 2,       // normal read-out with the full-depth ADC
    FB_MODE_COUNT = 3
};

// One read-out mode: the timing values it sets and how it is programmed.
// InitSensorMode writes, inside one register hold: `before`, then the FPGA's
// ADC and output width, then `after`.
struct FrameBufferMode {
    int iSkipLines;   // lines the FPGA drops at the top of each frame
    int iBlankLines;  // lines added to the rows of a frame (frame time)
    int iPkgMin;      // shortest line length in sensor clocks, 8-bit output
    int iPkgMin16;    // the same with 16-bit output
    bool bAdcFull;    // FPGA ADC width: full depth (true) or high speed
    bool bOut16;      // FPGA output width follows the 16-bit output (false: always 8 bits)
    RegList before;   // sensor writes before the FPGA width call
    RegList after;    // sensor writes after it
};

// What SetHighSpeedMode does besides storing the flag.
enum FB_HIGH_SPEED_SWITCH {
    FB_HS_REPROGRAM,        // reprograms the read-out (stopping and restarting capture), except
                            // with 16-bit output in the normal read-out, where the flag changes nothing
    FB_HS_REPROGRAM_ALWAYS, // reprograms for every output width
    FB_HS_STORE_ONLY,       // only stores the flag; the next read-out change applies it
};

// Gain: gains from iSwitch on use the high conversion gain with the code
// (gain - iSubtrahend) / 3, lower gains the low conversion gain with gain / 3.
struct FrameBufferGainLaw {
    int iSwitch;
    int iSubtrahend;
    unsigned short usConvReg; // conversion gain: 0 low, 1 high
    unsigned short usCodeReg; // gain code; the register after it is written 0
};

// Shutter: VMAX (frame length in lines) and SSH1 (shutter start line) for n
// exposure lines. Beyond the frame time (and in long-exposure mode) the frame
// is stretched; within it the frame keeps its base length B and SSH1 is
// B - n - iMargin, held within [iMargin, B - iMargin].
struct FrameBufferShutter {
    int iMargin;
    int iLongAdd;          // normal read-out, beyond the frame: VMAX = n + iLongAdd
    int iLongSSH1;         //   SSH1
    int iLongMulHardBin;   // hardware-bin read-out, beyond the frame: VMAX = n x mul + add
    int iLongAddHardBin;
    int iLongSSH1HardBin;  //   SSH1
    int iBaseRowsHardBin;  // hardware-bin read-out, within the frame:
    int iBaseBlankHardBin; //   B = rows x iBaseRowsHardBin + blank lines x iBaseBlankHardBin
    int iBaseAddHardBin;   //       + iBaseAddHardBin (normal read-out: B = rows + blank lines)
};

// The sensor window and the FPGA frame size.
struct FrameBufferWindow {
    unsigned short usStartXReg; // 16-bit values: low byte here, bits 8..15 in the next register
    unsigned short usStartYReg;
    unsigned short usWidthReg;
    unsigned short usHeightReg;
    int iWidthAlign;            // normal read-out: width = columns raised to a multiple of this
    int iHeightAlign;           // normal read-out: height = rows raised to a multiple of this, plus skip lines
    int iHardBinRowsMul;        // hardware-bin read-out: height = this x (rows + skip lines), width = 2 x columns
    bool bBinDataLen;           // the FPGA's binned data length (frame bytes / 4) is programmed
    int iStartXAlign;           // start column rounded down to a multiple of this
    int iStartYAlign;           // start row rounded down to a multiple of this...
    int iStartYAlignHardBin;    // ...and of this in the hardware-bin read-out
    RegList startPosBeforeHold; // SetStartPos writes these outside the hold...
    RegList startPosInHold;     // ...and these inside it, before the start registers
};

struct FrameBufferFamily {
    const char* pszName; // the family number, for messages

    // Start-up: the table and the fixed writes after it, inside one hold.
    RegList startup;
    RegList afterStartup;

    // Read-out modes and their selection.
    FrameBufferMode aModes[FB_MODE_COUNT];
    bool bHighSpeedFromMember; // the high-speed read-out follows bHighSpeed, not InitSensorMode's argument
    bool bHighSpeedWith16;     // the high-speed read-out also serves 16-bit output
    FB_HIGH_SPEED_SWITCH eHighSpeedSwitch;
    // Timing values of a camera before its first InitSensorMode.
    int iLoadPkgMin;
    int iLoadBlankLines;
    int iLoadSkipLines;

    // Timing and bandwidth.
    int iSensorClkKHz;         // the clock SetCMOSClk() selects
    int iUsb3Rate;             // bytes per millisecond at 100 % on a USB 3 host
    int iUsb2Rate;             // ... on a USB 2 host
    float fHmaxFactor;         // sensor line length = FPGA line length x this
    unsigned short usHmaxReg;  // sensor line length register (16 bits)
    // Without the DDR buffer on a USB 3 host, 16-bit frames above these sizes
    // get their line length for at most 90 % (0: no such cap).
    int iCap16Pixels;          // iWidth x iHeight x iBin^2
    int iCap16PixelsHardBin;   // iWidth x iHeight with hardware bin on
    float fNoDdrLineFactor;    // factor on the line time needed without the DDR buffer

    // Exposure.
    unsigned short usSSH1Reg;  // 24-bit shutter start line, low byte first
    FrameBufferShutter shutter;
    int iLongExpLeadMs;        // the long exposure ends this long before its time (closing steps)

    // Gain and offset.
    FrameBufferGainLaw gain;
    unsigned short usOffsetReg; // 16-bit black level

    FrameBufferWindow window;

    // Threads.
    bool bTriggerReadout; // the trigger thread receives triggered frames (false: it returns at once)
};

// One edition: the constructor's values. Families build their editions from
// one common record (see Family807Data.h).
struct FrameBufferEdition {
    const char* pszClass;     // class name; selects the product ID in ProductIds.h (our own assignment)
    const char* pszName;      // reported name
    const char* pszShortName; // settings key
    bool bCooled;             // built on the cooled layer
    bool bColor;              // colour sensor (white balance, RGB24 and Y8, colour read-out)
    int iBayerPattern;
    bool bST4Port;
    bool bFrameBuffer;        // DDR frame buffer fitted (and on at start)

    int iMaxWidth;
    int iMaxHeight;
    double dPixelSize;        // micrometres
    int iBitDepth;
    signed char acBins[16];   // supported bins, zero-terminated
    float fElecPerADU;

    int iGainMin, iGainMax, iGainDefault;
    int iExpMin, iExpMax, iExpDefault;       // microseconds
    int iGammaMin, iGammaMax, iGammaDefault;
    int iOffsetMin, iOffsetMax, iOffsetDefault;
    int iBandwidthMin, iBandwidthMax;
    int iWBMin, iWBMax, iWBRDefault, iWBBDefault; // colour editions; 0 in mono editions
    int iLowGain, iUnityGain, iHighGain;
    int iOffsetLowGain, iOffsetUnityGain, iOffsetHighGain;
    int iAutoGainMax;
    int iHeaterType;
    int iTempSensorType;

    unsigned short usPkg;     // line length at construction
    int iFPSPerc;
    int iFPSPercUSB3Default;
    bool bAutoFPS;

    // Capabilities (RGB24, Y8 and the white-balance controls follow bColor).
    bool bCtrlGain, bCtrlExposure, bCtrlOffset, bCtrlBandwidth, bCtrlBandwidthAuto;
    bool bCtrlTemperature, bCtrlHardwareBin, bCtrlHighSpeed;
    bool bSupportRAW8, bSupportRAW16;
    bool bUSB3Camera;
};

#endif // EKR_FRAMEBUFFERFAMILY_H
