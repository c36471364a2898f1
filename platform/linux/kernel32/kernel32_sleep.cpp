// Sleep of the stand-in kernel32.
#include <chrono>
#include <thread>

#include "standin/kernel32.h"

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
