// The laws of the analog-front-end skeleton as pure functions: from a
// family's record and the camera's values to what the registers get. The
// skeleton takes its lock, gathers the inputs, calls the law and writes the
// result.
//
// Header only and free of library dependencies.
#ifndef EKR_FRONTENDLAWS_H
#define EKR_FRONTENDLAWS_H

#include "frontend/FrontEndFamily.h"

// The field of a key, null when the family has none.
constexpr const FrontEndField* FrontEndFieldOf(const FrontEndFamily& f, unsigned char key)
{
    for (int i = 0; i < f.iFieldCount; i++)
        if (f.pFields[i].ucKey == key)
            return &f.pFields[i];
    return nullptr;
}

// The registers a field touches (1 or 2).
constexpr int FrontEndFieldBytes(const FrontEndField& field)
{
    const int bits = field.ucFirstBit + field.ucWidth;
    return bits <= 8 ? 1 : (bits + 7) / 8;
}

// Byte i of the field's registers with the value merged in: the field's bits
// of the old byte cleared, the value shifted to the field's first bit placed
// there (the value is not cut to the field's width).
constexpr unsigned char FrontEndMergeByte(const FrontEndField& field, int i, unsigned char old, int value)
{
    const unsigned int v = static_cast<unsigned int>(value) << field.ucFirstBit;
    const int placedBefore = i == 0 ? 0 : 8 - field.ucFirstBit + 8 * (i - 1);
    const int p = i == 0 ? field.ucFirstBit : 0;
    const int left = field.ucWidth - placedBefore;
    const int e = p + left < 8 ? p + left : 8;
    const unsigned int mask = ((1u << e) - 1u) & ~((1u << p) - 1u);
    return static_cast<unsigned char>((old & ~mask) | ((v >> (8 * i)) & 0xFF));
}

struct FrontEndShutter {
    long long llVmax;  // frame length, lines
    long long llLines; // the FPGA's exposure counter, lines
};

// Frame length and exposure lines in camera mode 0: the exposure's lines in a
// frame of the rows and blank lines, the frame stretched to the lines plus
// iVmaxAdd when the exposure is longer than the frame; in the long-exposure
// mode one frame time (the host times the exposure).
inline FrontEndShutter FrontEndFreeRunShutter(const FrontEndFamily& f, unsigned long long exposureUs, int frameTimeUs,
                                              long long rows, bool longMode)
{
    const float line = static_cast<float>(f.dLineUs);
    const long long frameLines = rows + f.iBlankLines;
    if (longMode)
        return {frameLines, static_cast<long long>(static_cast<float>(frameTimeUs) / line)};
    const long long lines = static_cast<long long>(static_cast<float>(exposureUs) / line);
    if (static_cast<long long>(exposureUs) > frameTimeUs)
        return {lines + f.iVmaxAdd, lines};
    return {frameLines, lines};
}

// Frame length and exposure lines in a trigger camera mode: one frame time
// plus iVmaxAdd; the exposure's lines where the exposure is the software's
// (modes 1 to 3), one frame time's where the trigger's level times it.
inline FrontEndShutter FrontEndTriggerShutter(const FrontEndFamily& f, unsigned long long exposureUs, int frameTimeUs,
                                              bool exposureBySoftware)
{
    const float line = static_cast<float>(f.dLineUs);
    const long long frameLines = static_cast<long long>(static_cast<float>(frameTimeUs) / line);
    const long long lines = exposureBySoftware ? static_cast<long long>(static_cast<float>(exposureUs) / line)
                                               : frameLines;
    return {frameLines + f.iVmaxAdd, lines};
}

// The FPGA line length: the family's with the DDR buffer, else the fixed
// line at the sensor clock (at least the family's, at most 0xFFFF).
constexpr int FrontEndHmax(const FrontEndFamily& f, bool ddr, int clockKHz)
{
    if (ddr)
        return f.iFpgaHmaxDdr;
    const int h = static_cast<int>(static_cast<long long>(clockKHz) * static_cast<long long>(f.dLineUs) / 1000);
    return h < f.iFpgaHmaxDdr ? f.iFpgaHmaxDdr : (h > 0xFFFF ? 0xFFFF : h);
}

// The start column's unit at a bin.
constexpr int FrontEndStartXAlign(const FrontEndFamily& f, int bin)
{
    return bin == 3 ? f.iStartXAlignBin3 : f.iStartXAlign;
}

#endif // EKR_FRONTENDLAWS_H
