#pragma once

// The layout of the system's table of every open handle (NtQuerySystemInformation): the extended one of XP and
// later, with full-width process ids and handle values, and the short one of Windows 2000.
#include <windows.h>

struct SystemHandleEx
{
    PVOID pObject;
    ULONG_PTR uProcessId;
    ULONG_PTR uHandle;
    ULONG dwAccess;
    USHORT nCreatorBackTrace;
    USHORT nType;
    ULONG dwAttributes;
    ULONG dwReserved;
};
struct SystemHandleTableEx
{
    ULONG_PTR nHandles;
    ULONG_PTR uReserved;
    SystemHandleEx handles[1];
};
struct SystemHandle
{
    USHORT nProcessId;
    USHORT nCreatorBackTrace;
    UCHAR nType;
    UCHAR nAttributes;
    USHORT nHandle;
    PVOID pObject;
    ULONG dwAccess;
};
struct SystemHandleTable
{
    ULONG nHandles;
    SystemHandle handles[1];
};

const ULONG kExtendedHandleInformation = 64;
const ULONG kHandleInformation = 16;
