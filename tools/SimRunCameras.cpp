#include "SimRunCameras.h"

#include "SimProfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace simrun {

namespace {

// What every class name of the product table starts with; a name without it
// is the short form.
constexpr const char* kClassPrefix = "CCameraS";

// Parses a whole number of [iMin, iMax] from the start of *ppsz, moving past it.
bool ParseNumber(const char** ppsz, int iBase, long lMin, long lMax, long* plValue)
{
    char* pszEnd = nullptr;
    errno = 0;
    long lValue = std::strtol(*ppsz, &pszEnd, iBase);
    if (errno != 0 || pszEnd == *ppsz || lValue < lMin || lValue > lMax || **ppsz == '-' || **ppsz == '+')
        return false;
    *ppsz = pszEnd;
    *plValue = lValue;
    return true;
}

// "B-P[.P]...": bus number, then port numbers from the root hub.
bool ParsePort(const char* psz, Placement* pPlace)
{
    long lValue = 0;
    if (!ParseNumber(&psz, 10, 1, 255, &lValue) || *psz++ != '-')
        return false;
    pPlace->place.iBus = static_cast<int>(lValue);
    for (;;) {
        if (pPlace->place.vPorts.size() == 7 || !ParseNumber(&psz, 10, 1, 127, &lValue))
            return false;
        pPlace->place.vPorts.push_back(static_cast<uint8_t>(lValue));
        if (*psz == '\0')
            return true;
        if (*psz++ != '.')
            return false;
    }
}

// The simulated camera of a class; false, with the reason printed, when no
// profile builder knows the class.
bool ClassProfile(const char* pszClass, sim::CameraProfile* pProfile)
{
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(pszClass);
    if (!profile) {
        std::fprintf(stderr, "ekr_simrun: no simulator profile for %s\n", pszClass);
        return false;
    }
    *pProfile = std::move(*profile);
    return true;
}

// The profile of a camera named by class, short class name or product ID.
bool ParseCamera(const std::string& strName, sim::CameraProfile* pProfile)
{
    if (strName.rfind("0x", 0) == 0 || strName.rfind("0X", 0) == 0) {
        const char* psz = strName.c_str() + 2;
        long lPid = 0;
        if (!ParseNumber(&psz, 16, 0, 0xFFFF, &lPid) || *psz != '\0' || EKRProductIndex(static_cast<int>(lPid)) < 0) {
            std::fprintf(stderr, "ekr_simrun: %s is not a supported product ID\n", strName.c_str());
            return false;
        }
        const char* pszClass = EKRProductClass(static_cast<int>(lPid));
        if (!pszClass)
            *pProfile = sim::CameraProfile(); // supported, but no class drives it
        else if (!ClassProfile(pszClass, pProfile))
            return false;
        // The ID asked for, also where the class serves several (its profile
        // carries the class's first).
        pProfile->usProductId = static_cast<uint16_t>(lPid);
        return true;
    }
    std::string strClass = strName.rfind(kClassPrefix, 0) == 0 ? strName : kClassPrefix + strName;
    if (EKRProductOfClass(strClass.c_str()) < 0) {
        std::fprintf(stderr,
                     "ekr_simrun: no camera class %s (ekr_simrun --list prints the classes, those named in "
                     "PID_cameras of core/ProductIds.h, e.g. 807MC_Pro)\n",
                     strClass.c_str());
        return false;
    }
    return ClassProfile(strClass.c_str(), pProfile);
}

} // namespace

std::vector<std::string> ClassNames()
{
    const size_t szPrefix = std::strlen(kClassPrefix);
    std::vector<std::string> vNames;
    for (const EKR_PID_ENTRY& entry : PID_cameras) {
        // A class once, at the entry its name resolves to.
        if (!entry.pszClass || EKRProductOfClass(entry.pszClass) != entry.usPID ||
            !sim::HasClassProfile(entry.pszClass))
            continue;
        const std::string strClass = entry.pszClass;
        vNames.push_back(strClass.rfind(kClassPrefix, 0) == 0 ? strClass.substr(szPrefix) : strClass);
    }
    return vNames;
}

bool ParsePlacement(const std::string& strSpec, Placement* pPlace)
{
    // ",firmware=N" last: the controller firmware version the camera reports
    // (an older one than its profile's makes the library look for an update).
    static const std::string kFirmware = ",firmware=";
    const size_t szFirmware = strSpec.find(kFirmware);
    const std::string strPlace = strSpec.substr(0, szFirmware);
    size_t szAt = strPlace.find('@');
    if (!ParseCamera(strPlace.substr(0, szAt), &pPlace->profile))
        return false;
    if (szAt != std::string::npos && !ParsePort(strPlace.c_str() + szAt + 1, pPlace)) {
        std::fprintf(stderr, "ekr_simrun: bad port %s (bus-port[.port]..., e.g. 1-3.2)\n",
                     strPlace.c_str() + szAt + 1);
        return false;
    }
    if (szFirmware != std::string::npos) {
        const char* psz = strSpec.c_str() + szFirmware + kFirmware.size();
        long lVersion = 0;
        if (!ParseNumber(&psz, 0, 0, 255, &lVersion) || *psz != '\0') {
            std::fprintf(stderr, "ekr_simrun: bad firmware version %s (0 to 255, e.g. 0x20)\n",
                         strSpec.c_str() + szFirmware + kFirmware.size());
            return false;
        }
        pPlace->profile.ucFirmwareVersion = static_cast<uint8_t>(lVersion);
    }
    return true;
}

int PlaceAll(const std::vector<std::string>& vSpecs, std::vector<Placement>* pvPlaces)
{
    pvPlaces->clear();
    for (const std::string& strSpec : vSpecs) {
        Placement place;
        if (!ParsePlacement(strSpec, &place))
            return 2;
        pvPlaces->push_back(place);
    }
    if (pvPlaces->empty()) {
        Placement place;
        ParsePlacement("807MC_Pro", &place);
        pvPlaces->push_back(place);
    }
    // The ports the bus would give them, plugged in this order.
    std::vector<sim::PortPath> vTaken;
    for (Placement& place : *pvPlaces) {
        if (!sim::ChoosePortPath(vTaken, {}, &place.place))
            return 1;
        vTaken.push_back(place.place);
    }
    return 0;
}

} // namespace simrun
