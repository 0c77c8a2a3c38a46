/*
 * The cameras that ekr_simrun plugs, as its command line names them
 * ("807MC_Pro", "CCameraS807MC_Pro", "0x717a", each with an optional
 * "@BUS-PORT[.PORT]..." and an optional ",firmware=VERSION"). The launcher
 * checks them; the library it preloads into the program plugs them there.
 */
#ifndef EKR_SIMRUNCAMERAS_H
#define EKR_SIMRUNCAMERAS_H

#include "Sim.h"

#include <string>
#include <vector>

namespace simrun {

struct Placement {
    sim::CameraProfile profile;
    sim::PortPath place; // empty port list: the next free root port
};

// The classes that a --camera argument can name, in the short form (the class
// without "CCameraS"): those of the product table (PID_cameras) that the
// simulator can present, each once, in the table's order.
std::vector<std::string> ClassNames();

// Reads one --camera argument; prints why and returns false when it names no
// supported camera or a malformed port path.
bool ParsePlacement(const std::string& strSpec, Placement* pPlace);

// Reads every --camera argument and gives each camera its port path as the
// bus would; prints why and returns 2 (a bad argument) or 1 (a taken port)
// on failure, 0 otherwise.
int PlaceAll(const std::vector<std::string>& vSpecs, std::vector<Placement>* pvPlaces);

// The environment variable that carries the --camera arguments to the program
// (separated by spaces; an argument never holds one).
constexpr const char* kCamerasVar = "EKR_SIMRUN_CAMERAS";
// The launcher's private directory in which each process that plugs the
// cameras leaves the path of its test bed, for the launcher to remove.
constexpr const char* kStateVar = "EKR_SIMRUN_STATE";

} // namespace simrun

#endif // EKR_SIMRUNCAMERAS_H
