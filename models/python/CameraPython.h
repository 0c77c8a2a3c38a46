// CCameraPython: the base of the camera classes whose image sensor is a
// PYTHON-family CMOS sensor, programmed directly through its 16-bit registers.
//
// The class adds no state and overrides no operation of CCameraBase: it runs
// the sensor's stages (PythonStages.h) for the model classes, which call them
// from their start-up, close, high-speed switch and streaming switch:
//
//   start-up   SoftReset, 10 ms, EnableClockMngmnt1, EnableClockMngmnt2,
//              RequiredUploads, SoftPowerUp, then one sensor program;
//   programs   InitializeCDSwithNROT / InitializeCDSwithZROT, loaded between a
//              stop and a start of streaming (each leaves the sequencer off);
//   streaming  StartPYTHONStreaming / StopPYTHONStreaming (the sequencer);
//   close      SoftPowerDown (the sequencer off first).
//
// Every stage is a list of writes run by one routine under the camera's
// register lock, so a stage is never interleaved with another thread's
// writes; a field write is a read-modify-write, whose read counts as 0 when it
// fails. A stage returns the result of its last write and never stops early.
#ifndef EKR_CAMERAPYTHON_H
#define EKR_CAMERAPYTHON_H

#include "CameraBase.h"
#include "python/PythonStages.h"

class CCameraPython : public CCameraBase {
public:
    bool SoftReset();
    bool EnableClockMngmnt1();
    bool EnableClockMngmnt2();
    bool RequiredUploads();
    bool SoftPowerUp();
    bool SoftPowerDown();
    bool StartPYTHONStreaming();
    bool StopPYTHONStreaming();
    bool InitializeCDSwithNROT();
    bool InitializeCDSwithZROT();

    // The start-up stages up to the sensor program, in order.
    bool StartUpSensor();

protected:
    // Runs the writes of a stage in order; the result of the last one.
    bool RunStage(const PythonStage& stage);
    bool LoadProgram(const PythonProgram& program);
};

#endif // EKR_CAMERAPYTHON_H
