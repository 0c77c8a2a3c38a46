// The register vocabulary of the byte-register sensors: single-byte
// registers at 16-bit addresses. A multi-byte value stands with its most
// significant byte at the lowest address and is written least significant
// byte first (the highest address first).
//
// Header only and free of library dependencies.
#ifndef EKR_BYTEREGSENSOR_H
#define EKR_BYTEREGSENSOR_H

inline constexpr unsigned short SENSOR_REG_STREAM = 0x0100;       // 1 streaming, 0 standby
inline constexpr unsigned short SENSOR_REG_X_START = 0x3200;      // 2 bytes: first column read out
inline constexpr unsigned short SENSOR_REG_Y_START = 0x3202;      // 2 bytes: first row read out
inline constexpr unsigned short SENSOR_REG_X_END = 0x3204;        // 2 bytes: last column read out
inline constexpr unsigned short SENSOR_REG_Y_END = 0x3206;        // 2 bytes: last row read out
inline constexpr unsigned short SENSOR_REG_WIN_WIDTH = 0x3208;    // 2 bytes: output window width
inline constexpr unsigned short SENSOR_REG_WIN_HEIGHT = 0x320A;   // 2 bytes: output window height
inline constexpr unsigned short SENSOR_REG_LINE_LENGTH = 0x320C;  // 2 bytes: line length
inline constexpr unsigned short SENSOR_REG_FRAME_LENGTH = 0x320E; // 2 bytes: frame length, lines (VMAX)
inline constexpr unsigned short SENSOR_REG_X_OFFSET = 0x3210;     // 2 bytes: from the sensor's right edge
inline constexpr unsigned short SENSOR_REG_Y_OFFSET = 0x3212;     // 2 bytes
inline constexpr unsigned short SENSOR_REG_BLACK_LEVEL = 0x3907;  // 2 bytes: black level (offset)
inline constexpr unsigned short SENSOR_REG_EXPOSURE = 0x3E00;     // 3 bytes: lines in 1/16-line units
inline constexpr unsigned short SENSOR_REG_DGAIN_COARSE = 0x3E06;
inline constexpr unsigned short SENSOR_REG_DGAIN_FINE = 0x3E07;   // 0x80 is x1.0 within the step
inline constexpr unsigned short SENSOR_REG_AGAIN_COARSE = 0x3E08;
inline constexpr unsigned short SENSOR_REG_AGAIN_FINE = 0x3E09;
inline constexpr unsigned short SENSOR_REG_TEMP = 0x4C10;         // 2 bytes, read only: raw temperature

#endif // EKR_BYTEREGSENSOR_H
