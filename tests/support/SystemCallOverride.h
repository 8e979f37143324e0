#pragma once

#include "framework/SystemCalls.h"

namespace ts
{
// Puts a stand-in into one entry of the program's system-call table while it lives; the call that was there
// before, the real one, is back when it goes, however the test ends.
template <typename T> class SystemCallOverride
{
public:
    SystemCallOverride(T CSystemCalls::*pEntry, T pfn) : m_pEntry(pEntry), m_pfnSaved(SystemCalls().*pEntry)
    {
        SystemCalls().*m_pEntry = pfn;
    }
    ~SystemCallOverride() { SystemCalls().*m_pEntry = m_pfnSaved; }
    SystemCallOverride(const SystemCallOverride&) = delete;
    SystemCallOverride& operator=(const SystemCallOverride&) = delete;

private:
    T CSystemCalls::*m_pEntry;
    T m_pfnSaved;
};
} // namespace ts
