/* IUnknown as the Windows SDK declares it; see windows.h beside this file. */
#ifndef QUILLMARK_MSVC_STUB_UNKNWN_H
#define QUILLMARK_MSVC_STUB_UNKNWN_H

#ifdef __cplusplus
struct __declspec(uuid("00000000-0000-0000-C000-000000000046")) IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

extern "C++" template <typename T> void** IID_PPV_ARGS_Helper(T** pp) {
  return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(ppType) __uuidof(**(ppType)), IID_PPV_ARGS_Helper(ppType)
#endif

#endif
