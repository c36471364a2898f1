#pragma once
// How a failed file call reads to the caller and to the user: the platform's HRESULT
// for the system's error (HRESULT_FROM_WIN32 of the Win32 error), and the few words a
// diagnostic line gives for it.
#include <string>

#include "standin/win32_types.h"

namespace standin {

inline constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);      // ERROR_PATH_NOT_FOUND
inline constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);  // ERROR_SHARING_VIOLATION
inline constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);        // ERROR_WRITE_FAULT
inline constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);          // ERROR_DISK_FULL
inline constexpr HRESULT kInvalidName = static_cast<HRESULT>(0x8007007B);       // ERROR_INVALID_NAME
inline constexpr HRESULT kNameTooLong = static_cast<HRESULT>(0x800700CE);       // ERROR_FILENAME_EXCED_RANGE
inline constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x800700DF);      // ERROR_FILE_TOO_LARGE

HRESULT FromErrno(int error);
// "disk full", "permission denied", "no such folder", ...; the code itself for a result
// that is not a file's.
std::string ReasonOf(HRESULT result);

}  // namespace standin
