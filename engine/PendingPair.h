#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// How a registration for the restart treats a target that exists: as the disk says when it is made, or as the
// pending list that the entry was read from said (its "!" mark, kept so that the entry does what the restart would).
enum ReplaceMark
{
    replaceByTarget = 0,
    replaceExisting = 1,
    replaceNever = 2,
};

// The reason given to a pending pair whose form the program does not know: it cannot tell what the restart makes
// of such a pair.
const DWORD kUnknownPendingForm = ERROR_NOT_SUPPORTED;

// One operation of a pending list (the NT registry value or WININIT.INI) as its store read it.
struct CPendingPair
{
    std::string source;
    std::string target;  // empty for a delete
    ReplaceMark nMark = replaceNever;
    // Why the program cannot carry the pair out (a form it does not know, a path the ANSI code page cannot spell,
    // memory to keep it by): it stays on the list, and source holds the text to show. 0 for a pair it can.
    DWORD dwKeptError = 0;
    // The restart creates the target: it is a path the program reads, whether or not it can carry the pair out.
    bool bTargetRead = false;
    // Which pair of the store's last read this is, for putting it back or keeping it on the list.
    size_t nId = 0;
};

typedef std::vector<CPendingPair> CPendingPairs;

// Gives up one count of a pair that a store has in hand (its bytes, or its line): the pair stays on the store at the
// next clearing.
inline void Disown(std::map<std::string, int>& own, const std::string& bytes)
{
    auto it = own.find(bytes);
    if (it != own.end() && --it->second == 0)
        own.erase(it);
}
