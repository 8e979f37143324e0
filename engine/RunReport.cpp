/*
 * Turns the result of a run, or the reason it could not start, into one line of text in the
 * program's language. Each public function picks a string resource by status or error code and
 * fills it through Report. Texts shared with the windows also pass through OnOneLine, which folds
 * their paragraphs. Nothing is kept between calls, and WithExitCode wraps a line that is already
 * finished.
 */
#include "engine/RunReport.h"

#include "engine/SystemInfo.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"

#include <cstdarg>

namespace
{
// The arguments must match the placeholders of the loaded string in type and order, as the
// compiler cannot check them. Strings go in as c_str(), since a std::string cannot pass through
// the variable arguments.
std::string Report(UINT nId, ...)
{
    std::string format = LoadStdString(nId);
    va_list args;
    va_start(args, nId);
    std::string text = FormatStringV(format.c_str(), args);
    va_end(args);
    return text;
}

// The window's texts keep their reason in a paragraph of its own.
std::string OnOneLine(std::string text)
{
    // A paragraph break becomes one space, not two: "a\n\nb\n" turns into "a b ", and the loop
    // below then drops the trailing space.
    for (size_t i; (i = text.find('\n')) != std::string::npos;)
        text.replace(i, text.compare(i, 2, "\n\n") == 0 ? 2 : 1, " ");
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Subject(const CFileEntry& entry)
{
    return entry.m_strTarget.empty() ? entry.m_strSource : entry.m_strSource + " -> " + entry.m_strTarget;
}
} // namespace

std::string DescribeFailure(const std::string& subject, DWORD dwError)
{
    if (dwError == 0)
        return Report(IDS_REPORT_FAILED_UNEXPLAINED, subject.c_str());
    std::string reason = GetSystemErrorText(dwError);
    // Without a system text the number itself is the reason, so the line still tells which error
    // it was.
    if (reason.empty())
        reason = FormatString("%lu", dwError);
    return Report(IDS_REPORT_FAILED, subject.c_str(), reason.c_str());
}

std::string DescribeEntryResult(const CFileEntry& entry)
{
    std::string subject = Subject(entry);
    switch (entry.m_nStatus)
    {
    case statusNoDowngrade:
        return Report(IDS_REPORT_NO_DOWNGRADE, subject.c_str());
    case statusReplaced:
        return Report(IDS_REPORT_REPLACED, subject.c_str());
    case statusMoved:
        return Report(entry.m_nAction == actionRename ? IDS_REPORT_RENAMED : IDS_REPORT_MOVED, subject.c_str());
    case statusDeleted:
        return Report(IDS_REPORT_DELETED, subject.c_str());
    case statusDelayed:
        return Report(IDS_REPORT_DELAYED, subject.c_str());
    // Every status not listed above is told as a failure, with the error code kept in the entry.
    default:
        return DescribeFailure(subject, entry.m_dwLastError);
    }
}

std::string DescribeFolderDelete(const char* pszFolder, const RunOutcome& outcome)
{
    if (outcome.nResult == statusDeleted)
        return Report(IDS_REPORT_DELETED, pszFolder);
    if (outcome.nResult == statusDelayed)
        return Report(IDS_REPORT_DELAYED, pszFolder);
    if (!outcome.strFirstFailure.empty())
        return outcome.strFirstFailure;
    return Report(IDS_REPORT_FAILED_UNEXPLAINED, pszFolder);
}

std::string DescribePendingRun(const RunOutcome& outcome)
{
    int nRan = outcome.nSucceeded + outcome.nFailed + outcome.nDelayed;
    switch (outcome.nResult)
    {
    case statusNone:
        return Report(IDS_REPORT_NOTHING_PENDING);
    case statusReplaced:
    case statusMoved:
    case statusDeleted:
        return Report(IDS_REPORT_PENDING_DONE, nRan);
    case statusDelayed:
        // With 3 succeeded and 2 delayed the text gets 5 and 2: the delayed ones are part of the
        // first number.
        return Report(IDS_REPORT_PENDING_DELAYED, nRan, outcome.nDelayed);
    default:
        return outcome.strFirstFailure.empty() ? Report(IDS_REPORT_PENDING_FAILED) : outcome.strFirstFailure;
    }
}

std::string DescribePathRefusal(const std::string& path, UINT nRefusal)
{
    // A control character from outside is shown as a character the line cannot spell: a kNameEscape among them
    // would be shown as the name it stands for in the program, not as what was given.
    std::string shown = path;
    for (char& c : shown)
    {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // accented or double-byte characters would turn into "?".
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    // This text takes the path itself; any other refusal text serves as the reason within the
    // general failure line.
    if (nRefusal == IDS_NAME_NOT_SPELLED)
        return OnOneLine(Report(nRefusal, shown.c_str()));
    return Report(IDS_REPORT_FAILED, shown.c_str(), OnOneLine(Report(nRefusal)).c_str());
}

std::string DescribePendingListLockFailure(DWORD dwError)
{
    if (dwError == ERROR_TIMEOUT || dwError == ERROR_CANCELLED)
        return OnOneLine(Report(IDS_PENDING_LIST_BUSY));
    return OnOneLine(Report(IDS_PENDING_LIST_NO_LOCK, GetSystemErrorText(dwError).c_str()));
}

std::string DescribePendingListUnread(DWORD dwError)
{
    return OnOneLine(Report(IDS_PENDING_LIST_UNREADABLE, GetSystemErrorText(dwError).c_str()));
}

std::string DescribePendingListNotCleared(DWORD dwError)
{
    return OnOneLine(Report(IDS_PENDING_LIST_NOT_CLEARED, GetSystemErrorText(dwError).c_str()));
}

std::string DescribePairNotPutBack(const CFileEntry& entry, DWORD dwError)
{
    return OnOneLine(Report(IDS_PENDING_PAIR_NOT_PUT_BACK, Subject(entry).c_str(), GetSystemErrorText(dwError).c_str()));
}

std::string WithExitCode(const std::string& text, int nExitCode)
{
    return Report(IDS_REPORT_EXIT_CODE, text.c_str(), nExitCode);
}
