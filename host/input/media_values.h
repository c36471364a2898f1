#pragma once
// The values a person types for a picture size, a frame rate and a sample rate, read as
// the usual media tools read them.
#include <cstdint>
#include <string>

// "1280x720" or a name such as "hd720", "vga", "ntsc". false when neither.
bool ReadPictureSize(const std::string& text, int32_t* width, int32_t* height);

// "30", "30000/1001", "ntsc", "film", "pal", or a decimal. A decimal within rounding of
// N*1000/1001 (23.976, 29.97, 59.94) is that rate exactly, as the cameras that make
// such clips mean it. false when the text is none of these, or not above 0.
bool ReadFrameRate(const std::string& text, int32_t* num, int32_t* den);

// A time as seconds ("12.5") or [[HH:]MM:]SS[.m...] ("1:02:03.5"), in microseconds.
// false when neither, or below 0.
bool ReadTime(const std::string& text, int64_t* microseconds);

// Hz as "48000", or kHz with a k: "44.1k", "48k". false unless a whole number of Hz.
bool ReadSampleRate(const std::string& text, int32_t* hertz);
