/* The few Windows SDK declarations Quillmark.h uses, in the SDK's own shapes,
 * so that the header compiles as cl.exe would compile it on a machine without
 * the SDK (mingw-w64's headers do not compile in MSVC mode). */
#ifndef QUILLMARK_MSVC_STUB_WINDOWS_H
#define QUILLMARK_MSVC_STUB_WINDOWS_H

#ifndef __cplusplus
typedef unsigned short wchar_t;
#endif
typedef long LONG;
typedef unsigned long ULONG;
typedef long HRESULT;
typedef int BOOL;
typedef void* LPVOID;
typedef const wchar_t* LPCWSTR;

typedef struct _GUID {
  unsigned long Data1;
  unsigned short Data2;
  unsigned short Data3;
  unsigned char Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

#define STDMETHODCALLTYPE __stdcall
#define STDAPICALLTYPE __stdcall
#define S_OK ((HRESULT)0)
#define CONST_VTBL const
#define BEGIN_INTERFACE
#define END_INTERFACE

#ifdef __cplusplus
#define REFIID const IID&
#define REFCLSID const IID&
inline bool IsEqualIID(REFIID a, REFIID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         *reinterpret_cast<const unsigned long long*>(a.Data4) ==
             *reinterpret_cast<const unsigned long long*>(b.Data4);
}
#else
#define REFIID const IID*
#define REFCLSID const IID*
#endif

#endif
