/*
 * Redirects the process's standard error into a pipe that a thread drains into a string, so a test
 * can wait for a line while the code under test still runs. The mutex guards that string, and each
 * appended piece wakes the waiters. If the pipe cannot be made, nothing is redirected and the text
 * stays empty.
 */
#include "LiveLog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "EKRLog.h"

LiveLog::LiveLog(bool bDebugLines) : bDebug(bDebugLines)
{
    if (bDebug)
        g_bDebugPrint = true;
    int fds[2];
    fflush(stderr);
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Lets the read loop end once the pipe is empty instead of blocking.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    iSavedStderr = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]); // standard error holds the write end now
    iReadEnd = fds[0];
    thrReader = std::thread([this] {
        // Until Finish has given standard error back, then what is left.
        char buf[4096];
        for (bool last = false; !last;) {
            // Read before draining: once the flag is set, standard error is already restored, so
            // this pass collects the rest.
            last = bDone.load();
            pollfd p = {iReadEnd, POLLIN, 0};
            if (!last)
                poll(&p, 1, 20);
            ssize_t n;
            while ((n = read(iReadEnd, buf, sizeof buf)) > 0) {
                {
                    std::lock_guard<std::mutex> lock(mtxText);
                    strText.append(buf, static_cast<size_t>(n));
                }
                condText.notify_all();
            }
        }
    });
}

LiveLog::~LiveLog()
{
    Finish();
}

bool LiveLog::WaitFor(const std::string& mark, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mtxText);
    // Searches the whole text, so a mark logged before the call counts too.
    return condText.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return strText.find(mark) != std::string::npos; });
}

std::string LiveLog::Finish()
{
    if (bDebug) {
        g_bDebugPrint = false;
        bDebug = false;
    }
    // The saved descriptor doubles as the capturing flag, so a repeated call, such as the
    // destructor's, just returns the text.
    if (iSavedStderr >= 0) {
        fflush(stderr);
        dup2(iSavedStderr, STDERR_FILENO);
        close(iSavedStderr);
        iSavedStderr = -1;
        bDone = true; // the reader reads what is left and ends
        thrReader.join();
        close(iReadEnd);
        iReadEnd = -1;
    }
    std::lock_guard<std::mutex> lock(mtxText);
    return strText;
}
