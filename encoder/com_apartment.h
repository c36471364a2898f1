#pragma once
// COM on the editor's thread for the length of one export, as Media Foundation's sink
// writer asks ("Call CoInitialize(Ex) and MFStartup before calling this function").
//
// The model is the single-threaded apartment: the export and the settings window run on
// the editor's thread, a thread with windows and a message loop, which is the model COM
// gives such a thread; an editor that initialises COM itself there, in the export's
// callbacks or after it, then finds the model it asks for. Media Foundation works in
// either, as long as no apartment-bound object is handed to it; the export hands it only
// its own objects (attributes, media types, buffers, samples).
//
// Whatever the thread already has is kept: the thread's count is back where it was when
// the export returns, and a thread already in the multithreaded apartment stays in it.
#include "win32.h"

class ComApartment {
 public:
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // Takes back this export's call when it was counted (S_OK or S_FALSE). Never throws.
  ~ComApartment();

  // COM can be used on this thread: initialised now or before (S_OK, S_FALSE), or already
  // in the multithreaded apartment (RPC_E_CHANGED_MODE), which counts nothing.
  bool Usable() const;

 private:
  HRESULT result_;
};
