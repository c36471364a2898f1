/*
 * Maps errno values to the HRESULTs the writer returns, and those results to short texts for a
 * reader. Several errno values share one result, so the text names the kind of failure, not the
 * exact errno.
 */
#include "platform/linux/ffmpeg/file_errors.h"

#include <cerrno>
#include <cstdio>

#include "standin/writer_report.h"

namespace standin {

HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return E_ACCESSDENIED;
    case EWOULDBLOCK:
      return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EFBIG:
      return kFileTooLarge;
    case ENAMETOOLONG:
      return kNameTooLong;
    case ENOMEM:
      return E_OUTOFMEMORY;
    // Any errno not listed, EIO among them, counts as a write fault.
    default:
      return kWriteFault;
  }
}

std::string ReasonOf(HRESULT result) {
  switch (result) {
    case kPathNotFound:
      return "no such folder";
    case E_ACCESSDENIED:
      return "permission denied";
    case kSharingViolation:
      return "another export is writing it";
    case kDiskFull:
      return kDiskFullReason;
    case kFileTooLarge:
      return kFileTooLargeReason;
    case kNameTooLong:
      return "name too long";
    case kInvalidName:
      return kNameRefusedReason;
    case E_OUTOFMEMORY:
      return "out of memory";
    case kWriteFault:
      return "input/output error";
    // Unlisted results show their number: E_INVALIDARG reads "error 0x80070057". The returned
    // string copies the local buffer.
    default: {
      char code[32];
      std::snprintf(code, sizeof code, "error 0x%08X", static_cast<unsigned>(result));
      return code;
    }
  }
}

}  // namespace standin
