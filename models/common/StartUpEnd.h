// How a family's InitCamera ends, once the sensor and the FPGA are set up:
// the settings applied again and in which order, and what the camera is left
// doing. Every skeleton runs the same closing steps (CSkeletonCamera's
// FinishInit): gamma, white balance and offset; the automatic bandwidth's
// start value; the clock; the read-out mode; the bandwidth, gain and
// exposure; then the stream stopped. A family record holds a StartUpEnd to
// say where its start-up differs; the defaults are that sequence.
//
// Header only and free of library dependencies.
#ifndef EKR_STARTUPEND_H
#define EKR_STARTUPEND_H

// Where the bandwidth (the line length and everything that follows from it)
// is applied at the end of start-up.
enum SU_BANDWIDTH {
    SU_BANDWIDTH_BEFORE_GAIN = 0, // clock, read-out mode, bandwidth, gain, exposure
    SU_BANDWIDTH_LAST = 1,        // clock, read-out mode, gain, exposure, bandwidth
    SU_BANDWIDTH_NONE = 2,        // no bandwidth step: the line length stays until the region's
};

struct StartUpEnd {
    // The output width applied again (SetOutput16Bits with the stored flag)
    // before the clock: the link budget of the host, the FPGA's ADC width for
    // a saved high-speed flag and what the family's width setter writes
    // besides (the black level, for instance).
    bool bOutputWidthFirst = false;
    SU_BANDWIDTH eBandwidth = SU_BANDWIDTH_BEFORE_GAIN;
    // The sensor and the FPGA left as the start-up programmed them: no stop
    // of the stream at the end (a sensor the start-up table leaves in
    // standby, or operating, stays so; the FPGA was stopped by its set-up).
    bool bStreamLeftAsProgrammed = false;
    // The stream's end step (IdleAfterInit) runs right after the read-out
    // mode, before the bandwidth, gain and exposure are applied again (else
    // last): a family whose end step loads the sensor's mode program and
    // starts it, with the gain and exposure set again after it.
    bool bStreamStepBeforeGain = false;
};

#endif // EKR_STARTUPEND_H
