#pragma once

#include "framework/Handle.h"

#include <windows.h>

#include <string>
#include <vector>

// A file read or written as text, line by line; in text mode a written "\n" becomes CR LF and CR LF reads as "\n".
class CStdioFile
{
public:
    enum OpenFlags
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        typeText = 0x4000,
    };

    CStdioFile() = default;
    ~CStdioFile() = default;
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    BOOL Open(const char* pszPath, UINT nOpenFlags);
    // One line without its line end; like fgets, a zero byte ends the line's text. FALSE at the end or on an error.
    BOOL ReadString(std::string& line);
    BOOL WriteString(const char* pszText);
    void Close();

private:
    BOOL FillBuffer();

    CHandle m_file;
    BOOL m_bText = FALSE;
    std::vector<char> m_buffer;
    size_t m_nPos = 0;
    size_t m_nLength = 0;
    BOOL m_bEnd = FALSE;
};
