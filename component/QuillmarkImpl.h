// The reporter object handed to host modules.
#pragma once

#include "Quillmark.h"
#include "component/ProcessState.h"
#include "component/ReporterState.h"
#include "platform/ScopedHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

namespace quillmark {

class QuillmarkImpl final : public IQuillmark {
public:
  // Works in `environment` (the product's, or one a test builds) and shares
  // `process` with every other reporter of the process.
  QuillmarkImpl(std::shared_ptr<const Environment> environment,
                std::shared_ptr<ProcessState> process);
  virtual ~QuillmarkImpl();
  QuillmarkImpl(const QuillmarkImpl&) = delete;
  QuillmarkImpl& operator=(const QuillmarkImpl&) = delete;

  // No exception leaves these: the host's process must not end because of
  // this component. A failure that is not one of the results below comes
  // back as E_OUTOFMEMORY when memory ran out, else E_FAIL.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE Start() noexcept override;
  // Needs no memory, so it cannot fail for the lack of it.
  HRESULT STDMETHODCALLTYPE Stop() noexcept override;
  HRESULT STDMETHODCALLTYPE Notify(NotifyKind kind, LPCWSTR path) noexcept override;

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
  // Made by Start for the Stop that follows, which hands it to the reporter
  // in place of the state its worker keeps.
  std::shared_ptr<ReporterState> spare_;
  const std::shared_ptr<const Environment> environment_;
  const std::shared_ptr<ProcessState> process_;
};

// Runs `call`, turning an exception into the result a host can handle.
template <typename Call> HRESULT WithoutExceptions(Call&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

} // namespace quillmark
