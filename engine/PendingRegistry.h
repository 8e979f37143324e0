#pragma once

#include "engine/PendingPair.h"

#include <windows.h>

#include <string>
#include <vector>

// The NT line's store of pending operations: the Session Manager's PendingFileRenameOperations value, which
// MoveFileEx adds to and the restart carries out. Whoever writes holds the pending list's lock (CPendingListLock).

// Every pair of the list, in its order. The pairs the program can carry out are this process's from then on (taken
// off at BackupPendingRegistry); one it cannot gets its reason (dwKeptError) and stays. 0 when the whole list was
// read, else why some or all of it could not be.
DWORD ReadPendingRegistry(CPendingPairs& pairs);
// A pair of the last read stays on the list at the next clearing: the program cannot carry it out after all.
void KeepRegistryPair(size_t nId);
// Copies the NT list to PendingFileRenameOperations.Backup byte for byte and takes off it the pairs this process
// read or registered; every other pair stays, in its order, also one that another program registered meanwhile.
// FALSE, with the reason as the last error, when the backup or the list could not be written: the list is as it
// was.
BOOL BackupPendingRegistry();
// Whether an operation now pending in the NT list takes the path away (bSource) or creates it.
BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource);

// Registers one operation through MoveFileEx; pszTarget null for a delete. bDedupe: outside a run that holds the
// list, where the operation may be pending already, registered by another run, and is then not added again.
// ERROR_CALL_NOT_IMPLEMENTED as the last error on Windows 9x/Me.
BOOL RegisterRegistryPair(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, BOOL bDedupe);

// The pieces for a run that adds many pairs in one write (CDelayedBatch): a pair as the list stores it (FALSE for a
// path without the system's form, which only MoveFileEx may judge); the bytes of a pair of the last read; whether
// a pair takes the path away (bSource) or creates it; one pair appended as it was read (a put-back); and many
// appended in one write of the value, as MoveFileEx would have added them one by one.
BOOL MakeRegistryPair(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, std::string& bytes);
BOOL GetLoadedRegistryPair(size_t nId, std::string& bytes);
BOOL IsRegistryPairOn(const std::string& bytes, const char* pszPath, BOOL bSource);
BOOL AppendRegistryPair(const std::string& bytes);

struct CRegistryAddition
{
    std::string bytes;   // source and target as the list stores them, each with its terminator
    bool bPutBack;       // a pair of the last read put back as it was: no paths below
    std::string source;
    std::string target;  // empty for a delete
    BOOL bReplaceExisting;
    BOOL bDedupe;        // as RegisterRegistryPair's
    DWORD dwError;       // set by AppendRegistryPairs: 0 when the pair stands
    bool bAppended;      // set by AppendRegistryPairs: FALSE for one the list already ended with
};
// A write that fails leaves the list as it was and fails every addition.
void AppendRegistryPairs(const std::vector<CRegistryAddition*>& additions);

extern const char kSessionManagerKey[];
extern const char kPendingValue[];
extern const char kPendingBackupValue[];
