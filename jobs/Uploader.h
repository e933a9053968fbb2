// The interfaces of the upload component "Brantle.dll" and of the callback it
// is given. Both follow the COM calling convention: every operation takes the
// object pointer first and is __stdcall on 32-bit Windows.
#pragma once

#include <unknwn.h>
#include <windows.h>

namespace quillmark {

// {167AAE4E-F484-4B8D-9493-7AD5F18C7D48}
inline constexpr IID IID_IUploader = {
    0x167aae4e, 0xf484, 0x4b8d, {0x94, 0x93, 0x7a, 0xd5, 0xf1, 0x8c, 0x7d, 0x48}};

// Called by the uploader while it works on a hand-over. It has no IUnknown
// slots: the uploader neither counts references on it nor asks it for other
// interfaces.
struct IUploadCallback {
  virtual HRESULT STDMETHODCALLTYPE OnUploadEvent(LONG event) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUploadStatus(LONG first, LONG second) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUploadResult(LONG first, LONG second) = 0;

protected:
  // Not virtual: a virtual destructor would add slots the uploader does not
  // expect.
  ~IUploadCallback() = default;
};

struct IUploader : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetCallback(IUploadCallback* callback) = 0;
  // Its result is the result of the whole hand-over.
  virtual HRESULT STDMETHODCALLTYPE StartUpload() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOption(LONG option, LPCWSTR value) = 0;
  // Holds the place of an operation this program never calls.
  virtual HRESULT STDMETHODCALLTYPE Unused() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFile(LPCWSTR path, LONG constant, LONG kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseFileList() = 0;
};

} // namespace quillmark
