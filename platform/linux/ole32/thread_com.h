#pragma once
// The calling thread's COM, as CoInitializeEx and CoUninitialize left it: for the calls
// that need COM (the sink writer's creation) and for the test controls.
namespace standin {

enum class ComModel { kNone, kApartment, kMultithreaded };

struct ThreadComState {
  int count = 0;  // CoInitializeEx calls that succeeded, less CoUninitialize calls
  ComModel model = ComModel::kNone;
};

ThreadComState& ThisThreadCom();

}  // namespace standin
