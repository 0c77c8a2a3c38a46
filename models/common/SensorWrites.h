// Register and capture helpers every skeleton shares: writing a register
// table (pauses included), a 16-bit value over two 8-bit sensor registers,
// the register hold, stopping capture for a mode switch and re-applying the
// region afterwards. The callers hold the camera's register lock around
// groups of writes (never around PauseCapture).
#ifndef EKR_SENSORWRITES_H
#define EKR_SENSORWRITES_H

#include "common/RegEntry.h"

class CCameraFX3;
class CCameraBase;

// Writes the table in order (low byte of each value); a REG_PAUSE entry
// pauses. True when every write succeeded.
bool WriteSensorList(CCameraFX3& camera, const RegList& list);
// value over reg (low byte) and reg + 1 (bits 8..15).
bool WriteSensor16(CCameraFX3& camera, unsigned short reg, unsigned int value);
// Writes 1 (on) or 0 to the sensor's hold register.
bool SensorHold(CCameraFX3& camera, unsigned short holdReg, bool on);
// Stops capture for a mode switch (never under the register lock); true
// when it ran.
bool PauseCapture(CCameraBase& camera);
// Sets the current region again through the camera's own SetResolution,
// keeping its start; false when the camera refused it.
bool ReapplyRegion(CCameraBase& camera);

#endif // EKR_SENSORWRITES_H
