/*
 * ekr_simrun: plugs simulated cameras and runs a program that sees them as USB
 * devices, or lists them when no program is given.
 *
 *   ekr_simrun [--camera NAME]... [-- PROGRAM ARGS...]
 *
 * NAME is a camera class ("CCameraS807MC_Pro") or its short form ("807MC_Pro");
 * without --camera one 807MC Pro is plugged. Each camera takes the next port
 * of bus 1. The tool restarts itself under umockdev-wrapper when needed; the
 * program runs as a child process and its exit status is the tool's.
 */
#include "Sim.h"

#include <libusb-1.0/libusb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: ekr_simrun [--camera NAME]... [-- PROGRAM ARGS...]\n");
    return 2;
}

int List()
{
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) {
        std::fprintf(stderr, "ekr_simrun: libusb_init failed\n");
        return 1;
    }
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    int count = 0;
    for (ssize_t i = 0; i < n; i++) {
        libusb_device_descriptor dd;
        if (libusb_get_device_descriptor(list[i], &dd) != 0 || dd.idVendor != EKR_VENDOR_ID)
            continue;
        uint8_t ports[8];
        int np = libusb_get_port_numbers(list[i], ports, 8);
        std::string path = "bus" + std::to_string(libusb_get_bus_number(list[i])) + ".port:";
        for (int k = 0; k < np; k++)
            path += std::to_string(ports[k]) + ",";
        const char* cls = EKRProductClass(dd.idProduct);
        std::printf("%04x:%04x %-16s %s\n", dd.idVendor, dd.idProduct, path.c_str(), cls ? cls : "(no class)");
        count++;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    std::printf("%d simulated camera(s)\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!sim::Bus::Available()) {
        std::vector<char*> args;
        args.push_back(const_cast<char*>("umockdev-wrapper"));
        for (int i = 0; i < argc; i++)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("umockdev-wrapper", args.data());
        std::perror("ekr_simrun: umockdev-wrapper");
        return 1;
    }
    std::vector<std::string> cameras;
    int cmd = argc;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            cmd = i + 1;
            break;
        }
        if (a == "--camera" && i + 1 < argc)
            cameras.push_back(argv[++i]);
        else
            return Usage();
    }
    if (cameras.empty())
        cameras.push_back("807MC_Pro");

    sim::Bus::Options options;
    options.bInProcess = cmd >= argc; // a child process cannot take direct writes
    sim::Bus bus(options);
    for (const std::string& name : cameras) {
        std::string cls = name.rfind("CCameraS", 0) == 0 ? name : "CCameraS" + name;
        if (EKRProductOfClass(cls.c_str()) < 0) {
            std::fprintf(stderr, "ekr_simrun: no camera class %s\n", cls.c_str());
            return 2;
        }
        if (!bus.Plug(sim::ProfileFor(cls.c_str())))
            return 1;
    }
    if (cmd >= argc)
        return List();

    pid_t pid = fork();
    if (pid < 0) {
        std::perror("ekr_simrun: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[cmd], argv + cmd);
        std::perror("ekr_simrun: exec");
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
