// A private firmware directory for one test: made in /tmp, named to the
// library through EKR_FIRMWARE_DIR while the object lives (the former value
// comes back afterwards), removed with its files at the end. The library
// carries no controller firmware; the tests give it synthetic files here.
#ifndef EKR_TESTS_FIRMWAREDIR_H
#define EKR_TESTS_FIRMWAREDIR_H

#include "FirmwareFiles.h"
#include "SimFirmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class TempFirmwareDir {
public:
    TempFirmwareDir()
    {
        if (const char* old = getenv(EKR_FIRMWARE_DIR_ENV))
            oOld = old;
        char tmpl[] = "/tmp/ekr-firmware-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        strDir = dir ? dir : "/tmp/ekr-firmware-missing";
        setenv(EKR_FIRMWARE_DIR_ENV, strDir.c_str(), 1);
    }
    ~TempFirmwareDir()
    {
        for (const std::string& f : vFiles)
            unlink((strDir + "/" + f).c_str());
        rmdir(strDir.c_str());
        if (oOld)
            setenv(EKR_FIRMWARE_DIR_ENV, oOld->c_str(), 1);
        else
            unsetenv(EKR_FIRMWARE_DIR_ENV);
    }
    TempFirmwareDir(const TempFirmwareDir&) = delete;
    TempFirmwareDir& operator=(const TempFirmwareDir&) = delete;

    // Writes a file of the directory with the given permission bits.
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes, mode_t mode = 0644)
    {
        const std::string path = strDir + "/" + name;
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        fchmod(fd, mode);
        close(fd);
        vFiles.push_back(name);
        return ok;
    }
    bool WriteLoader() { return Write(FX2_LOADER_FILE, sim::MakeFX2Loader()); }
    void Remove(const std::string& name) { unlink((strDir + "/" + name).c_str()); }
    const std::string& Path() const { return strDir; }

private:
    std::string strDir;
    std::optional<std::string> oOld;
    std::vector<std::string> vFiles;
};

#endif // EKR_TESTS_FIRMWAREDIR_H
