/*
 * AddFile queues paths under a mutex, and StartUpload takes the whole queue and posts each file in
 * turn. The atomic reference count frees the object when the last Release brings it to zero.
 */
#include "SampleUploader.h"

#include "FilePost.h"

HRESULT SampleUploader::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IUploader)) {
    *object = static_cast<IUploader*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SampleUploader::AddRef() {
  return ++references_;
}

ULONG SampleUploader::Release() {
  const ULONG count = --references_;
  if (count == 0)
    delete this;
  return count;
}

// The callback only hears of progress, which this uploader does not report.
HRESULT SampleUploader::SetCallback(IUploadCallback*) {
  return S_OK;
}

HRESULT SampleUploader::StartUpload() {
  std::vector<File> files;
  {
    std::lock_guard lock(lock_);
    // Swapping under the lock lets AddFile go on during the slow posts; files added meanwhile wait
    // for the next start.
    files.swap(files_);
  }
  // Read once per start, so every file of one call goes to the same receiver.
  const UploadTarget target = CurrentUploadTarget();
  HRESULT result = S_OK;
  for (const File& file : files) {
    const HRESULT posted = PostFile(target, file.path, file.kind);
    if (FAILED(posted) && SUCCEEDED(result))
      result = posted;
  }
  return result;
}

// The caller's option concerns the product's own server; the receiver
// needs none.
HRESULT SampleUploader::SetOption(LONG, LPCWSTR) {
  return S_OK;
}

HRESULT SampleUploader::Unused() {
  return E_NOTIMPL;
}

HRESULT SampleUploader::AddFile(LPCWSTR path, LONG, LONG kind) {
  if (!path || !*path)
    return E_INVALIDARG;
  std::lock_guard lock(lock_);
  files_.push_back({path, kind});
  return S_OK;
}

HRESULT SampleUploader::CloseFileList() {
  return S_OK;
}
