/*
 * Reads a file line by line through a 64 KB buffer and writes strings straight to the handle,
 * unbuffered. ReadString consumes m_buffer from m_nPos up to m_nLength and calls FillBuffer when
 * the two meet. Open resets this state, so one object can serve several files in turn.
 */
#include "framework/StdioFile.h"

#include "framework/LongPath.h"

#include <cstring>

BOOL CStdioFile::Open(const char* pszPath, UINT nOpenFlags)
{
    Close();
    DWORD dwAccess = (nOpenFlags & modeWrite) ? GENERIC_WRITE : GENERIC_READ;
    DWORD dwShare = (nOpenFlags & shareDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Without modeCreate the file must already exist, and writing starts at its first byte.
    DWORD dwCreation = (nOpenFlags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    m_file.Attach(LongCreateFile(pszPath, dwAccess, dwShare, dwCreation, FILE_ATTRIBUTE_NORMAL));
    m_bText = (nOpenFlags & typeText) != 0;
    m_nPos = m_nLength = 0;
    m_bEnd = FALSE;
    return m_file.IsValid();
}

void CStdioFile::Close()
{
    m_file.Close();
}

BOOL CStdioFile::FillBuffer()
{
    if (m_bEnd || !m_file.IsValid())
        return FALSE;
    m_buffer.resize(64 * 1024);
    DWORD dwRead = 0;
    // A read error and a read of zero bytes both set m_bEnd, so later calls stop without touching
    // the file again.
    if (!ReadFile(m_file, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &dwRead, nullptr) || dwRead == 0)
    {
        m_bEnd = TRUE;
        return FALSE;
    }
    m_nPos = 0;
    m_nLength = dwRead;
    return TRUE;
}

BOOL CStdioFile::ReadString(std::string& line)
{
    line.clear();
    BOOL bAny = FALSE;
    for (;;)
    {
        if (m_nPos == m_nLength && !FillBuffer())
            break;
        // Tells an empty line from the end of the file; a last line with no newline still counts.
        bAny = TRUE;
        const char* pStart = m_buffer.data() + m_nPos;
        const void* pNewLine = memchr(pStart, '\n', m_nLength - m_nPos);
        if (pNewLine == nullptr)
        {
            line.append(pStart, m_nLength - m_nPos);
            m_nPos = m_nLength;
            continue;
        }
        size_t n = static_cast<const char*>(pNewLine) - pStart;
        line.append(pStart, n);
        m_nPos += n + 1;
        // Tested on the gathered line, not the buffer, so a CR LF split between two fills still
        // loses its CR.
        if (m_bText && !line.empty() && line.back() == '\r')
            line.pop_back();
        break;
    }
    // Cut only after the newline is consumed, so the next call starts on the next line.
    size_t nZero = line.find('\0');
    if (nZero != std::string::npos)
        line.resize(nZero);
    return bAny;
}

BOOL CStdioFile::WriteString(const char* pszText)
{
    if (!m_file.IsValid())
        return FALSE;
    std::string data;
    for (const char* p = pszText; *p != '\0'; ++p)
    {
        if (m_bText && *p == '\n')
            data += '\r';
        data += *p;
    }
    DWORD dwWritten = 0;
    return WriteFile(m_file, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr) &&
           dwWritten == data.size();
}
