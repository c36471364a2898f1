#pragma once
// kernel32 for the Linux stand-in: the module path, the private profile (INI) functions,
// the file operations the plug-in uses on the user's files, and Sleep.
#include "win32_types.h"

// The library's absolute path in the Windows form ('/' shown as '\'); a null module is the program.
// A module is named by any address inside it, as by its base address on Windows.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size);
// The profile functions read and write one named key of one named section; the forms that
// list or delete (a null section, key or value) are not part of the stand-in: reads then
// give the default, writes FALSE. A file without BOM is UTF-8 (Windows: the ANSI code
// page; the two agree on ASCII); a new file is UTF-8, an existing one keeps its encoding.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

// Win32 error codes, with their published values.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_FAULT 29L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INVALID_NAME 123L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L

// The HRESULT that carries a Win32 error code, as a failed call reports one.
#define HRESULT_FROM_WIN32(error) \
  ((HRESULT)(error) <= 0 ? (HRESULT)(error) : (HRESULT)(((DWORD)(error)&0x0000FFFFu) | 0x80070000u))

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define DELETE 0x00010000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define OPEN_EXISTING 3u
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;

// The calling thread's last error, set by each file operation below that fails.
DWORD GetLastError(void);
void SetLastError(DWORD error);
// Renames existingName to newName in one step. Without MOVEFILE_REPLACE_EXISTING an
// existing newName is never replaced (ERROR_ALREADY_EXISTS); with it, a read-only newName
// or one a stand-in sink writer holds is refused (ERROR_ACCESS_DENIED). An existingName
// a writer holds is refused (ERROR_SHARING_VIOLATION), as Windows refuses a file opened
// without FILE_SHARE_DELETE.
// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk. Other flags: FALSE,
// ERROR_INVALID_PARAMETER. A symbolic link is renamed, never followed.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);
// Each call below that takes a path refuses one past MAX_PATH - 1 (259) UTF-16 units
// without the `\\?\` prefix, ERROR_FILENAME_EXCED_RANGE, under the Windows personality:
// a library cannot opt its process into longer paths.
//
// Removes a file (a link, not what it points to). A read-only file or a folder:
// ERROR_ACCESS_DENIED; a file a writer holds: ERROR_SHARING_VIOLATION.
BOOL DeleteFileW(LPCWSTR fileName);
// GetFileExInfoStandard only. A symbolic link reports itself (FILE_ATTRIBUTE_REPARSE_POINT).
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// Opens an existing file (OPEN_EXISTING only; other dispositions: ERROR_INVALID_PARAMETER)
// for GENERIC_READ, GENERIC_WRITE and DELETE access, with Win32's share modes among all
// of the stand-in's opens of the file, the sink writer's included, in any process: an
// open that asks for access another open does not share, or that shares less than
// another open has, fails with ERROR_SHARING_VIOLATION. Share mode 0 thus tells whether
// anything has the file open at all. A folder: ERROR_ACCESS_DENIED.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
// Synchronous reads only (no OVERLAPPED); at the end of the file, TRUE with 0 bytes read.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u
// What a handle from CreateFileW opened, as Wine tells a Unix file: a regular file is a
// disk file, a character or block device a character file, a FIFO or socket a pipe.
DWORD GetFileType(HANDLE file);
// A handle from CreateFileW; it lets go of its share mode.
BOOL CloseHandle(HANDLE handle);
// A line for a debugger: on standard error as "OutputDebugStringW: <text>", in the trace.
void OutputDebugStringW(LPCWSTR text);
// Suspends the calling thread for at least this many milliseconds; 0 gives up the rest of
// its time slice.
void Sleep(DWORD milliseconds);
