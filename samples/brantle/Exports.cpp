// The export the upload component is reached through.
#include "SampleUploader.h"

#include <new>

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID iid, LPVOID* object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  auto* uploader = new (std::nothrow) SampleUploader;
  if (!uploader)
    return E_OUTOFMEMORY;
  // The new object's own reference is dropped again: it ends here unless the
  // caller's interface was handed out.
  const HRESULT result = uploader->QueryInterface(iid, object);
  uploader->Release();
  return result;
}
