// The library's debug lines as they come. They go to standard error: while a
// LiveLog lives, standard error runs into a pipe that a thread of its own
// drains, so that a test can wait for a line the library logs (a step of one
// of the library's threads, which no request to the camera marks) before its
// next call, and read the whole log afterwards. The debug lines themselves
// are switched on and off by the test (EKREnableDebugLog), or, with
// bDebugLines, by the LiveLog for as long as it lives (also across a close,
// which saves the camera's debug setting).
#ifndef EKR_TESTS_LIVELOG_H
#define EKR_TESTS_LIVELOG_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class LiveLog {
public:
    explicit LiveLog(bool bDebugLines = false);
    ~LiveLog(); // Finish, when not done yet
    LiveLog(const LiveLog&) = delete;
    LiveLog& operator=(const LiveLog&) = delete;

    // Waits until what was logged since the start holds mark, at most
    // timeoutMs (only against a hang); true when it does.
    bool WaitFor(const std::string& mark, int timeoutMs = 20000);
    // Gives standard error back and returns everything logged meanwhile.
    std::string Finish();

private:
    bool bDebug = false;
    int iSavedStderr = -1;
    int iReadEnd = -1;
    std::atomic<bool> bDone{false};
    std::thread thrReader;
    std::mutex mtxText;
    std::condition_variable condText;
    std::string strText;
};

#endif // EKR_TESTS_LIVELOG_H
