/*
 * The simulated camera of a camera class: one look-up for tests, benchmarks
 * and tools.
 *
 * Every skeleton of models/ has one profile builder here. A builder knows the
 * classes of its skeleton by their records (the edition record CameraRecord
 * and the skeleton's family record, models/), takes from them what the
 * hardware is (product ID, name, USB controller and with it the bulk
 * endpoint, frame layout on the link, DDR frame buffer, cooler drive,
 * thermometer, sensor clock, board type and trigger read-out) and adds the
 * behaviour of its protocol written from the camera's description, not from
 * the library (frame size and pace from the registers the library wrote,
 * stream gates, 16-bit packing), so that library and simulator can disagree.
 *
 * ClassProfile asks the builders in the order of the table in
 * SimProfiles.cpp; a class that no builder knows has no profile, and callers
 * say "no simulator profile for" the class instead of plugging a default
 * camera.
 *
 * Adding a skeleton's builder: write
 *     std::optional<CameraProfile> <Skeleton>Profile(const char* pszClass,
 *                                                    const ProfileOptions& options = {});
 * in sim/Sim<Skeleton>.h/.cpp (nullopt for a class that is not of the
 * skeleton; SimFrameBuffer.cpp is the example) and add its one line to
 * kProfileBuilders in SimProfiles.cpp.
 */
#ifndef EKR_SIMPROFILES_H
#define EKR_SIMPROFILES_H

#include <optional>

#include "Sim.h"

namespace sim {

// What a caller may choose about a class's simulated camera.
struct ProfileOptions {
    bool bUsb3Host = true; // a USB 3 camera plugged into a USB 3 port (false: a USB 2 port)
};

// A skeleton's profile builder: the simulated camera of a class of the
// skeleton, nullopt for any other class.
using ProfileBuilder = std::optional<CameraProfile> (*)(const char* pszClass, const ProfileOptions& options);

// The simulated camera of a class ("CCameraS807MC_Pro"), from the first
// builder that knows the class; nullopt when none does.
std::optional<CameraProfile> ClassProfile(const char* pszClass, const ProfileOptions& options = {});

// Whether a builder knows the class.
bool HasClassProfile(const char* pszClass);

} // namespace sim

#endif // EKR_SIMPROFILES_H
