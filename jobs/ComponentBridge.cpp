#include "jobs/ComponentBridge.h"

namespace quillmark {

namespace {

// The callback the uploader is given. It keeps nothing, so one object serves
// every hand-over; and as it lives as long as the module, an uploader that
// calls it after a hand-over has returned still finds it.
class IUploadCallbackImpl final : public IUploadCallback {
public:
  HRESULT STDMETHODCALLTYPE OnUploadEvent(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUploadStatus(LONG, LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUploadResult(LONG, LONG) override { return S_OK; }
};

IUploadCallbackImpl uploadCallback;

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

constexpr CLSID kNullClassId{};

} // namespace

ComponentBridge::ComponentBridge(const wchar_t* library) : module_(LoadLibraryW(library)) {
  if (!module_)
    return;
  const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllGetClassObject")));
  if (!getClassObject)
    return;
  IUploader* uploader = nullptr;
  getClassObject(kNullClassId, IID_IUploader, reinterpret_cast<void**>(&uploader));
  uploader_.reset(uploader);
}

HRESULT HandOverFile(const ComponentBridge* bridge, const std::wstring& path, LONG kind) {
  IUploader* uploader = bridge ? bridge->uploader() : nullptr;
  if (!uploader)
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  // A pass that Stop abandoned may still sit in StartUpload. The uploader
  // keeps one file list: a second hand-over meanwhile could succeed for a
  // list that never held its file, and the findings would count as reported.
  const std::unique_lock calls(bridge->calls(), std::try_to_lock);
  if (!calls)
    return HRESULT_FROM_WIN32(ERROR_BUSY);
  HRESULT result = uploader->SetCallback(&uploadCallback);
  if (FAILED(result))
    return result;
  result = uploader->SetOption(kUploadOption, kUploadOptionValue);
  if (FAILED(result))
    return result;
  result = uploader->AddFile(path.c_str(), 1, kind);
  if (FAILED(result))
    return result;
  result = uploader->CloseFileList();
  if (FAILED(result))
    return result;
  return uploader->StartUpload();
}

} // namespace quillmark
