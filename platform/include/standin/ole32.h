#pragma once
// ole32 for the Linux stand-in: COM's initialisation of the calling thread, which Media
// Foundation's sink writer asks for ("Call CoInitialize(Ex) and MFStartup before calling
// this function"). Each thread has its own count of calls and its own concurrency model,
// as on Windows; nothing of COM beyond that is part of the stand-in.
#include "win32_types.h"

// COINIT, with its published values.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// The thread already has COM in the other concurrency model.
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
// A call that needs COM, on a thread without it.
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

// The first call on a thread gives S_OK and sets its model (COINIT_APARTMENTTHREADED, or
// else multithreaded); a later call with the same model S_FALSE, one with the other
// model RPC_E_CHANGED_MODE. S_OK and S_FALSE each count once, RPC_E_CHANGED_MODE not at
// all. A reserved pointer other than null, or flags outside COINIT: E_INVALIDARG.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Takes back one counted call of this thread; with the last the thread has no COM and
// may choose its model again. On a thread without COM it does nothing.
void CoUninitialize(void);
