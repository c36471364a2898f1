/*
 * Builds the vocabulary of the Win32 interface from fixed-width C++ types instead of the
 * compiler's own long. LONG and DWORD therefore stay 32 bits where Linux makes long 64, while
 * WPARAM, LPARAM and LRESULT are pointer-sized and can carry an address. The result codes and
 * packing macros below rely on exactly these widths.
 */
#pragma once
// Win32 base types for the Linux stand-in, with the widths they have on 64-bit Windows.
#include <cstdint>
#include "../wchar_type.h"

typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int64_t LONGLONG;
typedef int32_t HRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* HANDLE;
typedef void* LPVOID;

// Each handle points to its own struct, which is declared but given no body here, so passing an
// HFONT where an HWND is expected does not compile.
#define WL_DECLARE_HANDLE(name) \
  struct name##__;              \
  typedef struct name##__* name
WL_DECLARE_HANDLE(HWND);
WL_DECLARE_HANDLE(HINSTANCE);
WL_DECLARE_HANDLE(HMENU);
WL_DECLARE_HANDLE(HFONT);
WL_DECLARE_HANDLE(HICON);
WL_DECLARE_HANDLE(HCURSOR);
WL_DECLARE_HANDLE(HBRUSH);
WL_DECLARE_HANDLE(HDC);
#undef WL_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
typedef void* HGDIOBJ;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

// Reasons the loader gives the library entry routine.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// The cast to a signed 32-bit type makes codes with the top bit set negative, which is what FAILED
// tests. S_FALSE is 1 and so counts as success.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) ((LONG)(((WORD)(((UINT_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((UINT_PTR)(b)) & 0xffff))) << 16))
// Going through DWORD stops sign extension: MAKELPARAM(0, 0x8000) gives 0x80000000, not
// 0xFFFFFFFF80000000.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
