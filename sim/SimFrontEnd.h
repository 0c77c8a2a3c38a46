/*
 * Simulated cameras of the analog-front-end skeleton (models/frontend,
 * family 833): the profile of a camera class built from the same edition and
 * family records that the library's classes use. Its builder is one line of
 * the class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMFRONTEND_H
#define EKR_SIMFRONTEND_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of an analog-front-end class ("CCameraS833MM"): the
// record's camera (product ID and name, DDR frame buffer, thermometer, frame
// marks) on a board that reports the trigger modes; the front end's byte
// registers keep what is written; the FPGA status reports the front end ready
// (the family's status bit) only after the EXT_IO steps of the family's
// start-up with its table between them; frames of the FPGA's rows and the
// family's blank lines on its fixed line, or of the exposure lines the FPGA
// counts where they are more. Nullopt for a class of no family of the
// skeleton.
std::optional<CameraProfile> FrontEndProfile(const char* pszClass, const ProfileOptions& options = {});

// The same camera with a front end that never reports ready.
std::optional<CameraProfile> FrontEndProfileNeverReady(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMFRONTEND_H
