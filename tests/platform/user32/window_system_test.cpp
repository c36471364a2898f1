/*
 * Checks the windows, controls, message queue and fonts of user32 from two sides: calls a program
 * makes, such as SendMessageW, and a driver that plays the user's clicks, typing and slider moves.
 * What the driver queues has no effect until Pump takes it through GetMessageW and
 * DispatchMessageW. Messages for windows of the Recording class end in RecordingProc, which logs
 * them in one shared list, and Commands picks the control notifications out of it. Tests therefore
 * act, pump and then look. Each starts with a new top window and an empty log, and ends by
 * comparing the live window and control counts with those from before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fault_control.h"
#include "platform/testing/window_driver.h"
#include "standin/user32.h"
#include "tests/support/fresh_state_test.h"

namespace {

namespace driver = standin::testing;

// One message as the window procedure received it. The parameters are kept as raw values, to be
// compared and not followed.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because a window procedure is a plain function with nowhere to pass a test object. SetUp
// empties it, so nothing carries over from one test to the next.
std::vector<Seen> seen;

// Logs a message, then gives it the default handling. The three messages left out of the log still
// need that handling: creation fails unless WM_NCCREATE returns TRUE, and the text messages keep
// and return the title.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NCCREATE && message != WM_GETTEXT && message != WM_SETTEXT)
    seen.push_back({window, message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// Serves only as an identity, and nothing here reads through it. Registration and creation have to
// use the same value, or the Recording class is not found.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(0x5000);

class WindowSystem : public FreshStateTest {
 protected:
  // Runs once for the suite because a registered class outlasts a test, and registering the same
  // name again returns 0. InitCommonControls provides the trackbar class.
  static void SetUpTestSuite() {
    InitCommonControls();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = kInstance;
    windowClass.lpszClassName = u"Recording";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
  }
  // The counts are taken before top exists, so they are what TearDown should find again once top
  // is gone. The log is cleared last, to drop the messages that creating top produced.
  void SetUp() override {
    windowsBefore = driver::LiveWindowCount();
    controlsBefore = driver::LiveControlCount();
    top = CreateWindowExW(0, u"Recording", u"Top", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 30, 300, 200, nullptr,
                          nullptr, kInstance, nullptr);
    ASSERT_NE(top, nullptr);
    seen.clear();
  }
  void TearDown() override {
    // The result is not checked, because some tests have already destroyed top and the call then
    // returns FALSE. Its children go with it, so tests need not destroy them.
    DestroyWindow(top);
    FreshStateTest::TearDown();
    EXPECT_EQ(driver::LiveWindowCount(), windowsBefore);
    EXPECT_EQ(driver::LiveControlCount(), controlsBefore);
  }
  // For a child window the menu argument carries the control's identifier, which later comes back
  // in WM_COMMAND and finds the control in GetDlgItemTextW.
  HWND Child(LPCWSTR className, DWORD style, int identifier, LPCWSTR text = u"") {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(identifier)), kInstance, nullptr);
  }
  // Dispatches whatever the driver queued, as a modal loop would, until the queue is empty.
  static void Pump() {
    // The count is checked before each GetMessageW, because a wait on an empty queue would make
    // the system act by itself and close the front window.
    while (driver::QueuedMessageCount() > 0) {
      MSG message;
      ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
      // Makes WM_CHAR out of key presses.
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Buttons and lists notify through WM_COMMAND, trackbars through WM_HSCROLL. The result is a
  // copy of everything since the log was last cleared, so repeated calls return the earlier
  // entries again.
  static std::vector<Seen> Commands() {
    std::vector<Seen> commands;
    for (const Seen& s : seen)
      if (s.message == WM_COMMAND || s.message == WM_HSCROLL) commands.push_back(s);
    return commands;
  }
  int windowsBefore = 0;
  int controlsBefore = 0;
  HWND top = nullptr;
};

// A group runs from one WS_GROUP control to the next, so it holds a, b and box here, and
// otherGroup begins another. The check box lies inside the group but is no radio button, so it has
// to keep its mark.
TEST_F(WindowSystem, AutoRadioClearsOnlyTheRadiosOfItsGroupAndTellsTheParent) {
  const HWND a = Child(u"BUTTON", WS_GROUP | BS_AUTORADIOBUTTON, 1);
  const HWND b = Child(u"BUTTON", BS_AUTORADIOBUTTON, 2);
  const HWND box = Child(u"BUTTON", BS_AUTOCHECKBOX, 3);
  const HWND otherGroup = Child(u"BUTTON", WS_GROUP | BS_AUTORADIOBUTTON, 4);
  // BM_SETCHECK changes only the control it is sent to and notifies nobody. That is why all three
  // can be checked at once, and why the click below accounts for the only command.
  for (HWND checked : {a, box, otherGroup}) SendMessageW(checked, BM_SETCHECK, BST_CHECKED, 0);

  ASSERT_TRUE(driver::Click(b));
  Pump();
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(otherGroup, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_EQ(Commands().size(), 1u);
  // The low word is the control's identifier and the high word the notification code.
  EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(2, BN_CLICKED));
  EXPECT_EQ(Commands()[0].lParam, reinterpret_cast<LPARAM>(b));

  // Starting from checked, three queued clicks give unchecked, checked, unchecked. Merging any two
  // of them would leave the box checked.
  ASSERT_TRUE(driver::Click(box));
  ASSERT_TRUE(driver::Click(box));
  ASSERT_TRUE(driver::Click(box));
  Pump();
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(WindowSystem, UserCannotReachDisabledOrHiddenControls) {
  const HWND button = Child(u"BUTTON", BS_PUSHBUTTON, 1);
  const HWND edit = Child(u"EDIT", ES_NUMBER, 2);
  // Created directly because Child always adds WS_VISIBLE.
  const HWND hidden = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 1, 1, top, nullptr, kInstance, nullptr);
  EXPECT_EQ(EnableWindow(button, FALSE), FALSE);  // it was enabled
  EXPECT_EQ(EnableWindow(button, FALSE), TRUE);   // it was disabled
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_FALSE(driver::Click(button));
  EXPECT_FALSE(driver::Click(hidden));
  // Disabling the parent shuts the user out of its children too, although the edit itself is still
  // enabled.
  EnableWindow(top, FALSE);
  EXPECT_FALSE(driver::TypeText(edit, u"12"));
  EXPECT_FALSE(driver::PressCloseBox(top));
  EnableWindow(top, TRUE);
  EXPECT_TRUE(driver::TypeText(edit, u"12"));
  Pump();
  EXPECT_TRUE(Commands().empty());
}

TEST_F(WindowSystem, NumberEditRefusesTypedNonDigitsButTakesAnyTextSet) {
  const HWND number = Child(u"EDIT", WS_BORDER | ES_NUMBER, 7, u"100");
  const HWND plain = Child(u"EDIT", WS_BORDER, 8);
  // Typing replaces the old 100 with the characters that pass the filter: 1, 2, 3, 4 and 5. The
  // letter, signs, space and carriage return are dropped one by one, without refusing the rest.
  ASSERT_TRUE(driver::TypeText(number, u"1a2-3.4 5\r"));
  ASSERT_TRUE(driver::TypeText(plain, u"1.5e3"));
  Pump();
  WCHAR text[32];
  EXPECT_EQ(GetDlgItemTextW(top, 7, text, 32), 5u);
  EXPECT_EQ(std::u16string(text), u"12345");
  GetDlgItemTextW(top, 8, text, 32);
  EXPECT_EQ(std::u16string(text), u"1.5e3");

  ASSERT_TRUE(driver::TypeText(number, u"x"));  // refused: the old text stays
  Pump();
  GetDlgItemTextW(top, 7, text, 32);
  EXPECT_EQ(std::u16string(text), u"12345");
  ASSERT_TRUE(driver::ClearText(number));
  Pump();
  EXPECT_EQ(GetDlgItemTextW(top, 7, text, 32), 0u);

  // ES_NUMBER filters only what the user types, so text set by the program may hold a sign and a
  // point.
  EXPECT_TRUE(SetDlgItemTextW(top, 7, u"-1.5"));
  EXPECT_EQ(GetDlgItemTextW(top, 7, text, 4), 3u);  // the buffer holds three units and the NUL
  EXPECT_EQ(std::u16string(text), u"-1.");
  // Puts a known character in the buffer, so the NUL expected below can only come from the call
  // for the missing control 99.
  text[0] = u'x';
  EXPECT_EQ(GetDlgItemTextW(top, 99, text, 32), 0u);
  EXPECT_EQ(text[0], u'\0');
}

TEST_F(WindowSystem, TrackbarClampsToItsRangeAndOnlyAUserMoveNotifies) {
  const HWND slider = Child(u"msctls_trackbar32", TBS_AUTOTICKS, 1001);
  ASSERT_NE(slider, nullptr);
  // The low word is the minimum and the high word the maximum.
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
  // Pairs of position set and position read back, with values inside, just below, just above and
  // far below the range of 1 to 100.
  for (const auto& [set, expected] : std::vector<std::pair<int, int>>{{80, 80}, {0, 1}, {101, 100}, {-5, 1}}) {
    SendMessageW(slider, TBM_SETPOS, TRUE, set);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), expected) << set;
  }
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_TRUE(Commands().empty());

  ASSERT_TRUE(driver::MoveSlider(slider, 250));
  Pump();
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 100);
  const auto scrolls = Commands();
  ASSERT_FALSE(scrolls.empty());
  // How many notifications one move sends is left open, but each has to be a WM_HSCROLL with the
  // slider's handle in lParam.
  for (const Seen& s : scrolls) {
    EXPECT_EQ(s.message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(s.lParam, reinterpret_cast<LPARAM>(slider));
  }
}

TEST_F(WindowSystem, DropDownListKeepsItemsInOrderAndRefusesSelectionsOutsideThem) {
  const HWND list = Child(u"COMBOBOX", CBS_DROPDOWNLIST, 1003);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  // Adding returns the new item's index. The b goes in before the a to show that the list does not
  // sort.
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"b")), 0);
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")), 1);
  EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 1, 0), 1);
  // An index past the end is refused and also clears the selection, so the next line reads CB_ERR
  // and not the earlier 1.
  EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 2, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(driver::Inspect(list)->items, (std::vector<std::u16string>{u"b", u"a"}));

  EXPECT_FALSE(driver::SelectListItem(list, 2));
  ASSERT_TRUE(driver::SelectListItem(list, 1));
  Pump();
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
  // Only the user's choice notifies the parent; the CB_SETCURSEL calls above sent nothing.
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(1003, CBN_SELCHANGE));
}

TEST_F(WindowSystem, DestroyTakesOwnedWindowsAndChildrenAndDropsTheirMessages) {
  // Without WS_CHILD the parent argument names an owner: the window is not inside top but is
  // destroyed along with it.
  const HWND owned =
      CreateWindowExW(0, u"Recording", u"Owned", WS_CAPTION, 0, 0, 50, 50, top, nullptr, kInstance, nullptr);
  const HWND child = Child(u"Recording", 0, 5);
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(owned), top);
  // Leaves a message waiting for a window about to be destroyed. The empty queue at the end shows
  // that it was dropped and not delivered to a dead handle.
  PostMessageW(child, WM_USER, 0, 0);
  seen.clear();

  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : seen) order.emplace_back(s.window, s.message);
  // Owned windows go first and completely. Then top gets WM_DESTROY while its child still exists,
  // the child goes, and top's WM_NCDESTROY comes last.
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                       {owned, WM_NCDESTROY},
                                                       {top, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(driver::QueuedMessageCount(), 0);
  // Calls on a destroyed handle fail quietly with zero.
  EXPECT_EQ(SendMessageW(child, BM_GETCHECK, 0, 0), 0);
  EXPECT_FALSE(EnableWindow(child, TRUE));
}

TEST_F(WindowSystem, WaitWithoutADriverClosesTheFrontWindowAndThenReportsAnError) {
  MSG message;
  // No message or user action is queued, so each wait has to produce something itself: messages
  // that, once dispatched, end in the destruction of top.
  while (IsWindow(top)) {
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    DispatchMessageW(&message);
  }
  // With no window left nothing could ever arrive, so the wait reports an error instead of
  // blocking. As -1 is not zero, a loop that only tests for FALSE would not stop here.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), -1);
}

TEST_F(WindowSystem, WaitRunsOneUserActionAtATimeAndHandsBackQuit) {
  int ran = 0;
  driver::QueueUserActions({[&] { ++ran; },
                            [&] {
                              ++ran;
                              PostQuitMessage(7);
                            }});
  MSG message;
  // The first action queues no message, yet the wait returns with WM_NULL, so the caller's loop
  // gets a turn before the second action runs.
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_NULL));
  EXPECT_EQ(ran, 1);
  // PostQuitMessage makes the wait return FALSE and puts the exit code 7 in wParam. It destroys
  // nothing, so top is still there afterwards.
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(IsWindow(top));
}

TEST_F(WindowSystem, EnterAndEscapeReachTheFocusedWindowAsCharacters) {
  driver::PressKey(top, VK_RETURN);
  driver::PressKey(top, VK_ESCAPE);
  Pump();
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const Seen& s : seen) keys.emplace_back(s.message, s.wParam);
  EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_RETURN},
                                                        {WM_CHAR, VK_RETURN},
                                                        {WM_KEYUP, VK_RETURN},
                                                        {WM_KEYDOWN, VK_ESCAPE},
                                                        {WM_CHAR, VK_ESCAPE},
                                                        {WM_KEYUP, VK_ESCAPE}}));
}

TEST_F(WindowSystem, CreationFailsForAnInjectedFaultAnUnknownClassOrAMissingParent) {
  // The fault hits the first creation only. The same request with the class name in lower case
  // succeeds right after it.
  driver::FailCall("CreateWindowExW", 1, E_FAIL);
  EXPECT_EQ(Child(u"BUTTON", 0, 1), nullptr);
  EXPECT_NE(Child(u"button", 0, 1), nullptr);  // class names match without regard to case
  EXPECT_EQ(Child(u"NoSuchClass", 0, 2), nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"Recording", u"", WS_CAPTION, 0, 0, 1, 1, nullptr, nullptr,
                            reinterpret_cast<HINSTANCE>(0x6000), nullptr),
            nullptr);  // a class of the program's own belongs to the instance that registered it
  // 0x10 is no window's handle, so the child has no parent to belong to.
  EXPECT_EQ(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 1, 1, reinterpret_cast<HWND>(0x10), nullptr, kInstance,
                            nullptr),
            nullptr);
  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  again.hInstance = kInstance;
  // The same name in capitals, for the same instance, counts as already registered.
  again.lpszClassName = u"RECORDING";
  EXPECT_EQ(RegisterClassW(&again), 0);
}

TEST_F(WindowSystem, ChildRectanglesAreInScreenPixelsThroughTheirParent) {
  const HWND child =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 20, 30, 5, top, nullptr, kInstance, nullptr);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // top stands at 40, 30 and the child at 10, 20 inside it, so its corner is at 50, 50; a size of
  // 30 by 5 puts the far corner at 80, 55. The caption of top adds no offset.
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.right, 80);
  EXPECT_EQ(rect.bottom, 55);
}

TEST_F(WindowSystem, FontsAreCountedAndDeletingOneStillInUseIsNoticed) {
  // Font counts are compared with their values at the start, so fonts made elsewhere do not
  // matter.
  const int fontsBefore = driver::LiveFontCount();
  const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, u"Segoe UI");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(driver::LiveFontCount(), fontsBefore + 1);
  EXPECT_EQ(driver::InspectFont(font)->faceName, u"Segoe UI");
  // The label lives until TearDown, so it still refers to the font when the font is deleted.
  const HWND label = Child(u"STATIC", 0, 0);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  const int inUseBefore = driver::FontsDeletedInUse();
  // Deleting succeeds even though the label uses the font; the driver's counter is what records
  // it. A second delete fails, and the live count drops only once.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(driver::FontsDeletedInUse(), inUseBefore + 1);
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_EQ(driver::LiveFontCount(), fontsBefore);
}

}  // namespace
