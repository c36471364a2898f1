/*
 * Checks the picture size, filter text and notes that MakePicturePlan derives from a stream's
 * size, pixel shape and display matrix. One table covers pictures kept at their own scale, the
 * other pictures fitted into a box. Both expect the same order: widen or narrow to square pixels,
 * fit if asked, round to even sides, and give the size as seen after the turn.
 */
#include "host/input/picture_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(PicturePlan, SquarePixelsAtEvenSizesTurnedAsDisplayed) {
  // As phones write it for a portrait clip stored landscape.
  const int32_t quarterTurn[9] = {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30};
  struct Case {
    const char* name;
    int32_t width, height, aspectNum, aspectDen;
    const int32_t* matrix;
    int32_t outWidth, outHeight;
    const char* note;
  };
  // 720 * 64 / 45 is 1024; 720 * 10 / 11 is 654.5, for which the nearest even width is 654. A
  // quarter turn then swaps the sides, 1024x576 becoming 576x1024. An aspect of 0:1 counts as
  // square pixels.
  const Case cases[] = {
      {"PAL 16:9", 720, 576, 64, 45, nullptr, 1024, 576, "scaled from 720x576 to 1024x576 for its 64:45 pixels"},
      {"NTSC 4:3, narrow pixels", 720, 480, 10, 11, nullptr, 654, 480, "for its 10:11 pixels"},
      {"odd size", 853, 481, 1, 1, nullptr, 854, 482, "scaled from 853x481 to 854x482 (H.264 takes even sizes)"},
      {"square and even", 1920, 1080, 0, 1, nullptr, 1920, 1080, ""},
      {"portrait phone", 1920, 1080, 1, 1, quarterTurn, 1080, 1920, "turned 90° clockwise"},
      {"wide pixels, then turned", 720, 576, 64, 45, quarterTurn, 576, 1024, "64:45 pixels, turned 90°"},
  };
  for (const Case& c : cases) {
    PictureFacts facts;
    facts.width = c.width;
    facts.height = c.height;
    facts.aspectNum = c.aspectNum;
    facts.aspectDen = c.aspectDen;
    facts.displayMatrix = c.matrix;
    PicturePlan plan = MakePicturePlan(facts);
    EXPECT_EQ(plan.width, c.outWidth) << c.name;
    EXPECT_EQ(plan.height, c.outHeight) << c.name;
    // An empty text is found in any string, so a case without a note needs the exact comparison.
    if (*c.note == '\0') {
      EXPECT_EQ(plan.note, "") << c.name;
    } else {
      EXPECT_NE(plan.note.find(c.note), std::string::npos) << c.name << ": " << plan.note;
    }
    EXPECT_EQ(plan.warning, "") << c.name;
  }
}

// A box keeps the picture's shape, as shown: wide pixels widened first, a turned
// picture fitted as it stands, the sides even and inside the box.
TEST(PicturePlan, FittedIntoABoxItsShapeKept) {
  const int32_t quarterTurn[9] = {0, -65536, 0, 65536, 0, 0, 0, 0, 1 << 30};
  struct Case {
    const char* name;
    int32_t width, height, aspectNum, aspectDen;
    const int32_t* matrix;
    FitBox fit;
    int32_t outWidth, outHeight;
  };
  // The smaller of the two side ratios sets the size. The portrait clip is 1080x1920 as shown, so
  // 720 / 1920 = 0.375 gives 405x720, and 405 becomes 406.
  const Case cases[] = {
      {"same shape", 1920, 1080, 1, 1, nullptr, {1280, 720}, 1280, 720},
      {"wide into a square", 1920, 1080, 1, 1, nullptr, {640, 640}, 640, 360},
      {"made larger", 320, 240, 1, 1, nullptr, {1280, 720}, 960, 720},
      {"wide pixels", 720, 576, 64, 45, nullptr, {640, 360}, 640, 360},
      {"portrait phone", 1920, 1080, 1, 1, quarterTurn, {1280, 720}, 406, 720},
      {"odd result rounded to even", 1000, 999, 1, 1, nullptr, {500, 500}, 500, 500},
  };
  for (const Case& c : cases) {
    PictureFacts facts;
    facts.width = c.width;
    facts.height = c.height;
    facts.aspectNum = c.aspectNum;
    facts.aspectDen = c.aspectDen;
    facts.displayMatrix = c.matrix;
    PicturePlan plan = MakePicturePlan(facts, c.fit);
    EXPECT_EQ(plan.width, c.outWidth) << c.name;
    EXPECT_EQ(plan.height, c.outHeight) << c.name;
    // Scaling comes before the turn, so for a turned picture the filter's width is the final
    // height: 720x406 is turned into 406x720.
    EXPECT_NE(plan.filters.find("scale=w=" + std::to_string(c.matrix ? c.outHeight : c.outWidth)), std::string::npos)
        << c.name << ": " << plan.filters;
    EXPECT_NE(plan.note.find("to fit in " + std::to_string(c.fit.width) + "x" + std::to_string(c.fit.height)),
              std::string::npos)
        << c.name << ": " << plan.note;
  }
}

}  // namespace
