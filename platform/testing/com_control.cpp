/*
 * Reports the calling thread's COM state from the record ThisThreadCom gives, without changing it.
 */
#include "platform/testing/com_control.h"

#include "platform/linux/ole32/thread_com.h"

namespace standin::testing {

int ThreadComCount() { return ThisThreadCom().count; }

std::string ThreadComModel() {
  switch (ThisThreadCom().model) {
    case ComModel::kApartment:
      return "apartment";
    case ComModel::kMultithreaded:
      return "multithreaded";
    // Breaks out instead of returning, so a value outside the enum also reads "none".
    case ComModel::kNone:
      break;
  }
  return "none";
}

}  // namespace standin::testing
