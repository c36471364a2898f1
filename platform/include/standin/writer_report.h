#pragma once
// How a host hears why the stand-in's writer failed with its file: Media Foundation tells
// its caller an HRESULT, which the plug-in does not pass on to the editor, and a cause
// judged afterwards from the disk is judged after the plug-in removed what the writer
// wrote. A host that puts a descriptor's number in kWriterReportVariable before the
// plug-in is loaded gets one line on it for each failure of the writer's file, as it
// happens: the reason as the writer's trace line gives it ("disk full", "file too large",
// "permission denied", ...), then a line end.
namespace standin {

inline constexpr const char* kWriterReportVariable = "WAVELARK_WRITER_REPORT_FD";
inline constexpr const char* kDiskFullReason = "disk full";
inline constexpr const char* kFileTooLargeReason = "file too large";
inline constexpr const char* kNameRefusedReason = "the file system does not take a character of the name";

}  // namespace standin
