/*
 * Keeps the result of entering COM, which decides both usability and whether destruction leaves
 * it.
 */
#include "encoder/com_apartment.h"

ComApartment::ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}

ComApartment::~ComApartment() {
  // RPC_E_CHANGED_MODE stops here too: uninitialising would drop another caller's count.
  if (FAILED(result_)) return;
  try {
    CoUninitialize();
  } catch (...) {
  }
}

bool ComApartment::Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
