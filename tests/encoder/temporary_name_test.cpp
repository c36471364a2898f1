// The temporary names beside a target, by the one rule the plug-in (UTF-16) and the host
// (UTF-8) share: the extension is recognised in any case and kept as it is spelt, so
// names a case-sensitive file system keeps apart never share a temporary file.
#include "encoder/temporary_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

std::u16string Utf16OfAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

TEST(TemporaryName, KeepsTheTargetsExtensionAsItIsSpelt) {
  struct Case {
    const char* target;
    const char* first;  // slot 0
    const char* third;  // slot 3
  };
  for (const Case& c : {Case{"/v/clip.mp4", "/v/clip.partial.mp4", "/v/clip.partial-3.mp4"},
                        Case{"/v/clip.MP4", "/v/clip.partial.MP4", "/v/clip.partial-3.MP4"},
                        Case{"/v/CLIP.Mp4", "/v/CLIP.partial.Mp4", "/v/CLIP.partial-3.Mp4"},
                        Case{"/v/clip", "/v/clip.partial.mp4", "/v/clip.partial-3.mp4"},
                        Case{"/v/clip.mov", "/v/clip.mov.partial.mp4", "/v/clip.mov.partial-3.mp4"},
                        Case{"/v.mp4/x", "/v.mp4/x.partial.mp4", "/v.mp4/x.partial-3.mp4"},
                        Case{"/v/.mp4", "/v/.partial.mp4", "/v/.partial-3.mp4"}}) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(temporary_name::SlotNameOf(std::string_view(c.target), 0), c.first);
    EXPECT_EQ(temporary_name::SlotNameOf(std::string_view(c.target), 3), c.third);
    const std::u16string wide = Utf16OfAscii(c.target);
    EXPECT_EQ(temporary_name::SlotNameOf(std::u16string_view(wide), 0), Utf16OfAscii(c.first));
  }
  EXPECT_NE(temporary_name::TemporaryNameOf(std::string_view("/v/clip.mp4")),
            temporary_name::TemporaryNameOf(std::string_view("/v/clip.MP4")));
}

}  // namespace
