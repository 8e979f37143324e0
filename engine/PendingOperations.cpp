#include "engine/PendingOperations.h"

#include "engine/FileIdentity.h"
#include "engine/PendingRegistry.h"
#include "engine/SystemInfo.h"
#include "engine/WininitStore.h"

#include <new>

#include <map>
#include <string>
#include <vector>

namespace
{
const size_t kNoPair = static_cast<size_t>(-1);

BOOL FailWith(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// pszTarget: null for a delete. bDedupe: outside a run that holds the list (RegisterRegistryPair).
BOOL RegisterNow(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, BOOL bDedupe)
{
    if (RegisterRegistryPair(pszSource, pszTarget, bReplaceExisting, bDedupe && IsWindowsNT()))
        return TRUE;
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        return WriteWininitRename(pszSource, pszTarget);
    return FALSE;
}

// A registration collected by the live CDelayedBatch: a pair of the NT list, or a line of WININIT.INI on Windows
// 9x/Me (in addition.bytes, the paths aside).
struct CBatchPair
{
    CRegistryAddition addition;
    bool bWininit = false;
    size_t nPutBackOf = kNoPair;
};

bool g_bCollecting = false;
std::vector<CBatchPair> g_batch;
// The collected pairs before this one were written, or failed.
size_t g_nBatchWritten = 0;
// The pairs of the last load that the last batch could not put back, and why.
std::map<size_t, DWORD> g_notPutBack;

void WriteCollected();

bool Collect(CBatchPair pair)
{
    try
    {
        g_batch.push_back(std::move(pair));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // Registered at once, after what was collected before it.
        WriteCollected();
        return false;
    }
}

CBatchPair MakeBatchPair(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, BOOL bDedupe)
{
    CBatchPair pair;
    pair.addition = CRegistryAddition{std::string(), false, pszSource, pszTarget != nullptr ? pszTarget : "",
                                      bReplaceExisting, bDedupe, 0, false};
    return pair;
}

bool CollectRegistration(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting)
{
    if (!g_bCollecting)
        return false;
    CBatchPair pair = MakeBatchPair(pszSource, pszTarget, bReplaceExisting, !CPendingListLock::IsHeldByThisThread());
    if (!IsWindowsNT())
    {
        // Windows 9x/Me, where MoveFileEx registers nothing: the line that its answer would make the program write.
        // A line the store would refuse is refused at once, by the way a single registration takes.
        pair.bWininit = true;
        pair.addition.bDedupe = FALSE;
        return MakeWininitLine(pszSource, pszTarget, pair.addition.bytes) && Collect(std::move(pair));
    }
    // A path without the system's form is MoveFileEx's to judge, after what was collected before it.
    if (!MakeRegistryPair(pszSource, pszTarget, bReplaceExisting, pair.addition.bytes))
    {
        WriteCollected();
        return false;
    }
    return Collect(std::move(pair));
}

bool CollectPutBack(const std::string& bytes, size_t nId, bool bWininit)
{
    if (!g_bCollecting)
        return false;
    CBatchPair pair;
    pair.addition = CRegistryAddition{bytes, true, std::string(), std::string(), FALSE, FALSE, 0, false};
    pair.bWininit = bWininit;
    pair.nPutBackOf = nId;
    return Collect(std::move(pair));
}

bool IsCollectedPath(const char* pszPath, BOOL bSource)
{
    for (size_t i = g_bCollecting ? g_nBatchWritten : g_batch.size(); i < g_batch.size(); ++i)
    {
        const CBatchPair& pair = g_batch[i];
        if (pair.bWininit ? IsWininitLineOn(pair.addition.bytes, pszPath, bSource)
                          : IsRegistryPairOn(pair.addition.bytes, pszPath, bSource))
            return true;
    }
    return false;
}

// Appends a pair of the last load, as it was read, to the end of its store; the caller holds the lock.
BOOL PutBackNow(const std::string& bytes, bool bWininit)
{
    return bWininit ? InsertWininitLines({bytes}, {false}) : AppendRegistryPair(bytes);
}

DWORD RegisterCollectedNow(const CBatchPair& pair)
{
    const CRegistryAddition& addition = pair.addition;
    CPendingListLock lock;
    if (!lock.IsHeld())
        return lock.GetError();
    if (addition.bPutBack)
        return PutBackNow(addition.bytes, pair.bWininit) ? 0 : GetLastError();
    const char* pszTarget = addition.target.empty() ? nullptr : addition.target.c_str();
    return RegisterNow(addition.source.c_str(), pszTarget, addition.bReplaceExisting, addition.bDedupe) ? 0
                                                                                                      : GetLastError();
}

void FailCollected(size_t nBegin, size_t nEnd, DWORD dwError)
{
    for (size_t i = nBegin; i < nEnd; ++i)
        g_batch[i].addition.dwError = dwError != 0 ? dwError : ERROR_CANTWRITE;
}

// Appends the pairs from nBegin to nEnd to the NT list in one write.
void WritePairsTogether(size_t nBegin, size_t nEnd)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailCollected(nBegin, nEnd, lock.GetError());
    std::vector<CRegistryAddition*> additions;
    try
    {
        additions.reserve(nEnd - nBegin);
        for (size_t i = nBegin; i < nEnd; ++i)
            additions.push_back(&g_batch[i].addition);
    }
    catch (const std::bad_alloc&)
    {
        return FailCollected(nBegin, nEnd, ERROR_NOT_ENOUGH_MEMORY);
    }
    AppendRegistryPairs(additions);
}

// Appends the lines from nBegin to nEnd to WININIT.INI in one write of the file.
void WriteLinesTogether(size_t nBegin, size_t nEnd)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailCollected(nBegin, nEnd, lock.GetError());
    std::vector<std::string> lines;
    std::vector<bool> registered;
    try
    {
        for (size_t i = nBegin; i < nEnd; ++i)
        {
            lines.push_back(g_batch[i].addition.bytes);
            registered.push_back(!g_batch[i].addition.bPutBack);
        }
    }
    catch (const std::bad_alloc&)
    {
        return FailCollected(nBegin, nEnd, ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!InsertWininitLines(lines, registered))
        FailCollected(nBegin, nEnd, GetLastError());
}

void WriteCollected()
{
    size_t nBegin = g_nBatchWritten, nEnd = g_batch.size();
    g_nBatchWritten = nEnd;
    // A single operation is registered as ever.
    if (nEnd - nBegin == 1)
        g_batch[nBegin].addition.dwError = RegisterCollectedNow(g_batch[nBegin]);
    else if (nEnd > nBegin && g_batch[nBegin].bWininit)
        WriteLinesTogether(nBegin, nEnd);
    else if (nEnd > nBegin)
        WritePairsTogether(nBegin, nEnd);
    for (size_t i = nBegin; i < nEnd; ++i)
    {
        const CBatchPair& pair = g_batch[i];
        if (pair.nPutBackOf == kNoPair)
            continue;
        if (pair.addition.dwError != 0)
            g_notPutBack[pair.nPutBackOf] = pair.addition.dwError;
        else
            g_notPutBack.erase(pair.nPutBackOf);
    }
}
} // namespace

BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, ReplaceMark nReplaceMark)
{
    BOOL bTarget = pszTarget != nullptr && *pszTarget != '\0';
    BOOL bReplaceExisting = bTarget && (nReplaceMark == replaceExisting ||
                                        (nReplaceMark == replaceByTarget && IsExistingFile(pszTarget)));
    if (CollectRegistration(pszSource, bTarget ? pszTarget : nullptr, bReplaceExisting))
        return TRUE;
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    return RegisterNow(pszSource, bTarget ? pszTarget : nullptr, bReplaceExisting, !lock.IsNested());
}

CDelayedBatch::CDelayedBatch() : m_bActive(!g_bCollecting)
{
    if (!m_bActive)
        return;
    g_batch.clear();
    g_nBatchWritten = 0;
    g_notPutBack.clear();
    g_bCollecting = true;
}

CDelayedBatch::~CDelayedBatch()
{
    if (!m_bActive)
        return;
    WriteCollected();
    g_bCollecting = false;
    g_batch.clear();
    g_nBatchWritten = 0;
}

size_t CDelayedBatch::GetCount() const
{
    return m_bActive ? g_batch.size() : 0;
}

void CDelayedBatch::Write()
{
    if (m_bActive)
        WriteCollected();
}

DWORD CDelayedBatch::GetError(size_t nIndex) const
{
    return m_bActive && nIndex < g_batch.size() ? g_batch[nIndex].addition.dwError : 0;
}

DWORD LoadPendingPairs(CPendingPairs& pairs)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return lock.GetError();
    if (IsWindowsNT())
        return ReadPendingRegistry(pairs);
    return ReadWininitRenames(pairs);
}

void KeepPendingPair(const CPendingPair& pair)
{
    if (IsWindowsNT())
        KeepRegistryPair(pair.nId);
    else
        KeepWininitLine(pair.nId);
}

BOOL ClearPendingOperations()
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    if (IsWindowsNT())
        return BackupPendingRegistry();
    return BackupWininit();
}

BOOL IsPendingPath(const char* pszPath, BOOL bSource)
{
    // What a run has collected is pending for the run's later operations, as it would be had it been written.
    if (IsCollectedPath(pszPath, bSource))
        return TRUE;
    if (IsWindowsNT())
        return IsPendingRegistryPath(pszPath, bSource);
    return IsWininitPath(pszPath, bSource);
}

BOOL PutBackPendingPair(size_t nId)
{
    std::string bytes;
    BOOL bWininit = !IsWindowsNT();
    if (!(bWininit ? GetLoadedWininitLine(nId, bytes) : GetLoadedRegistryPair(nId, bytes)))
        return TRUE;
    if (CollectPutBack(bytes, nId, bWininit != FALSE))
        return TRUE;
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    return PutBackNow(bytes, bWininit != FALSE);
}

DWORD GetPutBackError(size_t nId)
{
    auto it = g_notPutBack.find(nId);
    return it != g_notPutBack.end() ? it->second : 0;
}
