// The reporter object handed to host modules.
#pragma once

#include "Quillmark.h"
#include "component/ReporterState.h"
#include "platform/ScopedHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QuillmarkImpl final : public IQuillmark {
public:
  QuillmarkImpl();
  virtual ~QuillmarkImpl();
  QuillmarkImpl(const QuillmarkImpl&) = delete;
  QuillmarkImpl& operator=(const QuillmarkImpl&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Start() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Notify(NotifyKind kind, LPCWSTR path) override;

  // The state the current (or next) worker works on.
  std::shared_ptr<ReporterState> State() const;
  bool IsStarted() const { return started_ != 0; }
  DWORD ThreadId() const { return threadId_; }

private:
  std::atomic<int32_t> refCount_{1};
  std::atomic<uint32_t> started_{0};
  ScopedKernelHandle threadHandle_;
  DWORD threadId_ = 0;

  // Start, Stop and the final Release never overlap; none of them waits for
  // a pass while holding it.
  std::mutex lifecycleLock_;
  mutable std::mutex stateLock_; // guards the pointer only
  std::shared_ptr<ReporterState> state_;
};

// Copies the file at `path` into the job directory as a job file named by the
// current time stamp and the file's stem. Returns S_OK or E_FAIL.
HRESULT CopyJobFile(LPCWSTR path);
