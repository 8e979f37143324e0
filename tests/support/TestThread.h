/*
 * Runs a callable on a Win32 thread and wraps a critical section as a lock. A Thread packs
 * callable and arguments into a heap object, which goes through Start and CreateThread to
 * ThreadMain, where it is run and freed. The Thread keeps just the handle, which must be joined
 * before the object is destroyed or assigned to.
 */
#pragma once

// The threads and the lock of the test programs. The product's compilers use the win32 thread model, whose C++
// library in this GCC has neither std::thread nor std::mutex; these stand in for the part the tests use.
#include <windows.h>

#include <exception>
#include <memory>
#include <tuple>
#include <utility>

namespace ts
{
class Thread
{
public:
    Thread() = default;
    template <class F, class... Args>
    explicit Thread(F&& f, Args&&... args)
    {
        // make_tuple stores the arguments by value, so the caller's locals may go before the
        // thread runs; a reference has to be passed with std::ref.
        auto call = [fn = std::forward<F>(f), tuple = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            std::apply(std::move(fn), std::move(tuple));
        };
        Start(new CBody<decltype(call)>(std::move(call)));
    }
    Thread(Thread&& other) noexcept : m_hThread(std::exchange(other.m_hThread, nullptr)) {}
    Thread& operator=(Thread&& other) noexcept
    {
        if (joinable())
            std::terminate();
        m_hThread = std::exchange(other.m_hThread, nullptr);
        return *this;
    }
    ~Thread()
    {
        if (joinable())
            std::terminate();
    }

    bool joinable() const { return m_hThread != nullptr; }
    // Needs a started thread that is not yet joined. Nulling the handle makes joinable() false,
    // which the destructor requires.
    void join()
    {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(std::exchange(m_hThread, nullptr));
    }

private:
    struct IBody
    {
        virtual ~IBody() = default;
        virtual void Run() = 0;
    };
    template <class C>
    struct CBody : IBody
    {
        explicit CBody(C&& c) : m_call(std::move(c)) {}
        void Run() override { m_call(); }
        C m_call;
    };

    void Start(IBody* pBody)
    {
        m_hThread = CreateThread(nullptr, 0, ThreadMain, pBody, 0, nullptr);
        if (m_hThread == nullptr)
        {
            // No thread took the body over, so it is still owned here.
            delete pBody;
            std::terminate();
        }
    }
    static DWORD WINAPI ThreadMain(void* pParam)
    {
        std::unique_ptr<IBody> pBody(static_cast<IBody*>(pParam));
        pBody->Run();
        return 0;
    }

    HANDLE m_hThread = nullptr;
};

// Usable with std::lock_guard.
class Mutex
{
public:
    Mutex() { InitializeCriticalSection(&m_section); }
    ~Mutex() { DeleteCriticalSection(&m_section); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // Unlike with std::mutex, the owning thread may lock again, and then has to unlock as often.
    void lock() { EnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};
} // namespace ts
