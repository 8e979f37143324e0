#pragma once

// GoogleTest builds its Notification from std::mutex and std::condition_variable, which the C++ library of the
// win32 thread model lacks; this one, a Win32 event, takes its place. Every GoogleTest source and test program
// includes it first (see tests/CMakeLists.txt). GoogleTest's own locks are Win32 critical sections already.
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing
{
namespace internal
{
class Notification
{
public:
    Notification() : m_hEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(m_hEvent); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(m_hEvent); }
    void WaitForNotification() { WaitForSingleObject(m_hEvent, INFINITE); }

private:
    HANDLE m_hEvent;
};
} // namespace internal
} // namespace testing
