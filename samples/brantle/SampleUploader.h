// The uploader the sample upload component hands out: it collects the files
// of one hand-over and posts each of them to the report receiver when told to
// start.
#pragma once

#include "jobs/Uploader.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using quillmark::IID_IUploader;
using quillmark::IUploadCallback;
using quillmark::IUploader;

class SampleUploader final : public IUploader {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SetCallback(IUploadCallback* callback) override;
  // Posts every file added since the last start; the first failure is the
  // result, and the list is emptied either way, as the caller hands a file
  // over again when it wants another try.
  HRESULT STDMETHODCALLTYPE StartUpload() override;
  HRESULT STDMETHODCALLTYPE SetOption(LONG option, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Unused() override;
  HRESULT STDMETHODCALLTYPE AddFile(LPCWSTR path, LONG constant, LONG kind) override;
  HRESULT STDMETHODCALLTYPE CloseFileList() override;

private:
  struct File {
    std::wstring path;
    LONG kind;
  };

  ~SampleUploader() = default;

  std::atomic<ULONG> references_{1};
  std::mutex lock_;
  std::vector<File> files_;
};
