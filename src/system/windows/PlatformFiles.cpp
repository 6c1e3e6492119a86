/*
 * Reads and durably appends files through Win32, taking UTF-8 paths and giving back GetLastError
 * numbers. Names are widened by wideName() before each call. A kind is judged twice: kindOf()
 * looks at the name's attributes without opening, and kindOfHandle() looks at what was really
 * opened, since the name may have changed in between. appendDurably() builds on both, then writes,
 * flushes, and on failure undoes its block.
 */
#include "PlatformFiles.h"
#include "WideNames.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {

// Converts in two passes, the first only to learn the length. An empty path returns early because
// the call fails on a length of 0. The length is given in bytes, so no terminator is counted; the
// wstring adds its own.
std::wstring wideName(const std::string &path)
{
    if (path.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), length);
    return wide;
}

namespace {

// Lets other programs go on reading, writing, renaming or deleting the file while it is open here.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A missing folder on the way counts as a missing file too; kindOf() then reports no error, while
// other failures, such as a denied access, keep their number.
bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What an open handle leads to: a file on a disk, a folder, a character device, a pipe.
FileKind kindOfHandle(HANDLE handle)
{
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information {};
        if (::GetFileInformationByHandle(handle, &information)
            && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return FileKind::Folder;
        return FileKind::Regular;
    }
    case FILE_TYPE_CHAR:
        return FileKind::Device;
    case FILE_TYPE_PIPE:
        return FileKind::Pipe;
    }
    return FileKind::Other;
}

// Cuts the file back to the size it had before a block that was not written whole.
DWORD cutBack(const std::wstring &name, LARGE_INTEGER size)
{
    // Opened anew with GENERIC_WRITE because SetEndOfFile needs it and the appending handle has
    // only the right to append. If 300 bytes of a block reached a file of 1000, it is cut from
    // 1300 back to 1000.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    DWORD error = 0;
    // The end is set at the file pointer, so the pointer moves first. The error is read before
    // CloseHandle can change it.
    if (!::SetFilePointerEx(handle, size, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        error = ::GetLastError();
    ::CloseHandle(handle);
    return error;
}

} // namespace

KindOf kindOf(const std::string &path)
{
    // Attributes are read without opening: opening a device can act on it.
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(wideName(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        return {FileKind::Missing, isMissing(error) ? 0 : int(error)};
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {FileKind::Folder, 0};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return {FileKind::Device, 0};
    return {FileKind::Regular, 0};
}

bool isSystemFile(const std::string &)
{
    return false; // Windows makes no files as they are read
}

std::string errorText(int error)
{
    wchar_t *text = nullptr;
    // The system allocates the text, so it is given back with LocalFree. Inserts are ignored
    // because there are no arguments to fill a %1 in a message.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text),
                                          0, nullptr);
    if (length == 0 || !text)
        return "error " + std::to_string(error);
    DWORD end = length;
    // System messages end in a full stop and a line break; both go, so that "Access is denied."
    // can stand inside a longer sentence.
    while (end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n' || text[end - 1] == L'.'))
        --end;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, int(end), nullptr, 0, nullptr, nullptr);
    std::string words(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, int(end), words.data(), size, nullptr, nullptr);
    ::LocalFree(text);
    return words;
}

FileReader::~FileReader()
{
    // -1 is also the value of INVALID_HANDLE_VALUE, and open() stores a handle only for a regular
    // file, so a refused or failed open leaves nothing to close.
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

int FileReader::open(const std::string &path, FileKind &opened)
{
    const HANDLE handle = ::CreateFileW(wideName(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return int(::GetLastError());
    opened = kindOfHandle(handle);
    // 0 here does not mean that the reader is open: m_handle is untouched, and the caller has to
    // look at the kind.
    if (opened != FileKind::Regular) {
        ::CloseHandle(handle);
        return 0;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

FileReader::Read FileReader::read(char *into, std::size_t size)
{
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a larger request is shortened and the caller goes by the
    // count returned.
    const DWORD want = size > MAXDWORD ? MAXDWORD : DWORD(size);
    if (!::ReadFile(reinterpret_cast<HANDLE>(m_handle), into, want, &got, nullptr))
        return {0, int(::GetLastError()), false};
    return {std::ptrdiff_t(got), 0, false};
}

bool FileReader::endsHere()
{
    // The byte looked at is consumed, so this belongs after the last read. A failed read does not
    // count as the end.
    char next = 0;
    const Read ahead = read(&next, 1);
    return ahead.count == 0 && ahead.error == 0;
}

Appended appendDurably(const std::string &path, const char *data, std::size_t size)
{
    Appended result;
    const KindOf there = kindOf(path);
    if (there.kind != FileKind::Missing && there.kind != FileKind::Regular) {
        result.refused = there.kind;
        return result;
    }

    const std::wstring name = wideName(path);
    bool created = false;
    // With the append right alone, each write lands at the file's end. Sharing only reading keeps
    // other writers out while the handle is open, so the size taken below stays the true old size.
    HANDLE handle = ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW fails if the file has appeared since the first attempt, so created is true only
    // for a file this call made and may remove.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        // DELETE, so that a file this call made can be taken back through its own handle.
        handle = ::CreateFileW(name.c_str(), FILE_APPEND_DATA | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        created = handle != INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = int(::GetLastError());
        return result;
    }

    LARGE_INTEGER before {};
    const FileKind opened = kindOfHandle(handle);
    if (opened != FileKind::Regular)
        result.refused = opened; // the name changed since it was looked at
    else if (!::GetFileSizeEx(handle, &before))
        result.error = int(::GetLastError());
    // Settled before the first write and constant from then on: a later write error leads to the
    // undoing below, while a refused or unmeasured file is never written or cut.
    const bool isOurFile = result.error == 0 && result.refused == FileKind::Regular;

    std::size_t written = 0;
    // WriteFile may take less than asked, so the loop goes on from what was written. A write that
    // succeeds with 0 bytes is made an error, since it would otherwise repeat for ever.
    while (isOurFile && result.error == 0 && written < size) {
        const std::size_t left = size - written;
        const DWORD want = left > MAXDWORD ? MAXDWORD : DWORD(left);
        DWORD n = 0;
        if (!::WriteFile(handle, data + written, want, &n, nullptr))
            result.error = int(::GetLastError());
        else if (n == 0)
            result.error = ERROR_WRITE_FAULT;
        else
            written += n;
    }
    // A failed flush counts as a failed write, so even a block written whole is then taken back.
    if (isOurFile && result.error == 0 && !::FlushFileBuffers(handle))
        result.error = int(::GetLastError());

    if (isOurFile && result.error != 0) {
        // Half a block would shift every later write; a file this call made goes again.
        if (created) {
            FILE_DISPOSITION_INFO gone {};
            gone.DeleteFile = TRUE;
            ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
        } else if (written > 0) {
            ::CloseHandle(handle);
            // The handle had to be closed first, as it shares only reading and would keep
            // cutBack() from opening the file to write. The mark prevents a second close below.
            handle = INVALID_HANDLE_VALUE;
            result.undoError = int(cutBack(name, before));
        }
    }
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    return result;
}

bool standardOutputReaderIsWatchable()
{
    // ReaderWatch then sets up no notifier and never emits readerGone().
    return false;
}

} // namespace platform
