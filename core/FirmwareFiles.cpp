// Controller firmware files (see FirmwareFiles.h).
#include "FirmwareFiles.h"

#include "EKRLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef EKR_FIRMWARE_DIR
#define EKR_FIRMWARE_DIR "/usr/local/share/ekrcamera2/firmware"
#endif

std::string FirmwareDirectory()
{
    // secure_getenv: a set-user-ID program does not let its caller choose
    // what is written into a camera's controller.
    const char* env = secure_getenv(EKR_FIRMWARE_DIR_ENV);
    std::string dir = env != nullptr && env[0] == '/' ? env : EKR_FIRMWARE_DIR;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

FirmwareFileResult ReadFirmwareFile(const char* name, long minBytes, long maxBytes, std::vector<unsigned char>* out,
                                    const char* logTag)
{
    out->clear();
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return FirmwareFileResult::Refused;
    const std::string path = FirmwareDirectory() + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        DbgPrint(-1, logTag, "no firmware file %s\n", path.c_str());
        return err == ENOENT || err == ENOTDIR ? FirmwareFileResult::Missing : FirmwareFileResult::Refused;
    }
    struct stat st;
    FirmwareFileResult result = FirmwareFileResult::Refused;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        DbgPrint(-1, logTag, "firmware file %s is not a regular file\n", path.c_str());
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        DbgPrint(-1, logTag, "firmware file %s is writable by group or others, not used\n", path.c_str());
    } else if (st.st_size < minBytes || st.st_size > maxBytes) {
        DbgPrint(-1, logTag, "firmware file %s has %lld bytes, expected %ld to %ld\n", path.c_str(),
                 static_cast<long long>(st.st_size), minBytes, maxBytes);
    } else {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t n = read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // A file that changed size while it was read is not taken either.
        char extra;
        if (got == out->size() && read(fd, &extra, 1) == 0) {
            result = FirmwareFileResult::Ok;
        } else {
            DbgPrint(-1, logTag, "firmware file %s could not be read whole\n", path.c_str());
            out->clear();
        }
    }
    close(fd);
    if (result != FirmwareFileResult::Ok)
        out->clear();
    return result;
}
