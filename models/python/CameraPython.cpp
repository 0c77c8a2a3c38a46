// CCameraPython: one routine runs every stage of the PYTHON sensor.
#include "python/CameraPython.h"

#include <mutex>

namespace {

// After the soft reset, before the clocks are set up, ms.
constexpr unsigned int kSoftResetPauseMs = 10;

} // namespace

// Each write overwrites the result of the one before, so the return value speaks for the final
// write alone; an empty stage returns true.
bool CCameraPython::RunStage(const PythonStage& stage)
{
    // LoadProgram and StartUpSensor already hold this mutex when they get here, so it has to be
    // recursive.
    std::lock_guard<CMutex> lock(mtxUsb);
    bool ok = true;
    for (const PythonWrite& w : stage) {
        switch (w.eKind) {
        case PythonWrite::Field:
            ok = WriteCameraRegister_B(w.usReg, w.ucFirst, w.ucLast, w.usValue);
            break;
        case PythonWrite::Whole:
            ok = WriteCameraRegister(w.usReg, w.usValue);
            break;
        case PythonWrite::Words:
            // A block fills consecutive registers: with usReg 0x10 and iWords 3, the words go to
            // 0x10, 0x11 and 0x12.
            for (int i = 0; i < w.iWords; i++)
                ok = WriteCameraRegister(static_cast<unsigned short>(w.usReg + i), w.pWords[i]);
            break;
        }
    }
    return ok;
}

bool CCameraPython::LoadProgram(const PythonProgram& program)
{
    // Held across both stages, so no other thread that takes this lock can write between the lead
    // and the read-out; only the read-out's result is returned.
    std::lock_guard<CMutex> lock(mtxUsb);
    RunStage(program.lead);
    return RunStage(program.readout);
}

bool CCameraPython::SoftReset()
{
    return RunStage(python::kSoftReset);
}

bool CCameraPython::EnableClockMngmnt1()
{
    return RunStage(python::kClockManagement1);
}

bool CCameraPython::EnableClockMngmnt2()
{
    return RunStage(python::kClockManagement2);
}

bool CCameraPython::RequiredUploads()
{
    return RunStage(python::kRequiredUploads);
}

bool CCameraPython::SoftPowerUp()
{
    return RunStage(python::kSoftPowerUp);
}

bool CCameraPython::SoftPowerDown()
{
    return RunStage(python::kSoftPowerDown);
}

bool CCameraPython::StartPYTHONStreaming()
{
    // StartSensorStreaming runs this before it writes the FPGA's run byte.
    return RunStage(python::kStartStreaming);
}

bool CCameraPython::StopPYTHONStreaming()
{
    return RunStage(python::kStopStreaming);
}

bool CCameraPython::InitializeCDSwithNROT()
{
    return LoadProgram(python::kCdsWithNrot);
}

bool CCameraPython::InitializeCDSwithZROT()
{
    return LoadProgram(python::kCdsWithZrot);
}

bool CCameraPython::StartUpSensor()
{
    // Other threads that take this lock also wait through the reset pause, so none reaches a
    // half-started sensor.
    std::lock_guard<CMutex> lock(mtxUsb);
    SoftReset();
    PauseMs(kSoftResetPauseMs);
    EnableClockMngmnt1();
    EnableClockMngmnt2();
    RequiredUploads();
    return SoftPowerUp();
}
