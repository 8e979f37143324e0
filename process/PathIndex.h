#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>

// Paths looked up by a folded text (the same for two spellings that name one path): a file by its whole path, a
// folder also by every path that lies inside it. Keys have no trailing backslash, so a root is "C:".
template <typename S> class CPathIndex
{
public:
    void Add(const S& key, size_t nTarget, bool bFolder)
    {
        m_exact.emplace(key, nTarget);
        if (bFolder)
            m_folders.emplace(key, nTarget);
    }
    bool IsEmpty() const { return m_exact.empty(); }

    // Calls fn(nTarget) for every target that the path is or, for a folder, lies inside.
    template <typename F> void Match(const S& key, F fn) const
    {
        Each(m_exact, key, fn);
        if (m_folders.empty())
            return;
        for (size_t i = 0; i < key.size(); i += CharSize(key, i))
        {
            if (key[i] == '\\')
                Each(m_folders, key.substr(0, i), fn);
        }
    }

private:
    typedef std::unordered_multimap<S, size_t> CMap;
    template <typename F> static void Each(const CMap& map, const S& key, F fn)
    {
        auto range = map.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            fn(it->second);
    }
    // A backslash can be the second byte of a double-byte character of the ANSI code page.
    static size_t CharSize(const std::string& s, size_t i)
    {
        return IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    static size_t CharSize(const std::wstring&, size_t) { return 1; }

    CMap m_exact;
    CMap m_folders;
};
