// Owning wrappers for Win32 handles: each closes its handle exactly once.
#pragma once

#include <windows.h>

#include <wincrypt.h>
#include <wininet.h>

#include <utility>

namespace quillmark {

template <typename Traits> class ScopedGeneric {
public:
  using Handle = typename Traits::Handle;

  ScopedGeneric() = default;
  explicit ScopedGeneric(Handle handle) : handle_(handle) {}
  ScopedGeneric(ScopedGeneric&& other) noexcept : handle_(other.release()) {}
  ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;
  ~ScopedGeneric() { reset(); }

  Handle get() const { return handle_; }
  bool is_valid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return is_valid(); }

  Handle release() { return std::exchange(handle_, Traits::Invalid()); }
  void reset(Handle handle = Traits::Invalid()) {
    if (is_valid())
      Traits::Free(handle_);
    handle_ = handle;
  }

private:
  Handle handle_ = Traits::Invalid();
};

struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { CloseHandle(h); }
};

// CreateFileW and friends report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(Handle h) { CloseHandle(h); }
};

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(Handle h) { FindClose(h); }
};

struct ModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { FreeLibrary(h); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { RegCloseKey(h); }
};

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { InternetCloseHandle(h); }
};

struct EventLogTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { CloseEventLog(h); }
};

struct CertContextTraits {
  using Handle = PCCERT_CONTEXT;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { CertFreeCertificateContext(h); }
};

struct CertChainTraits {
  using Handle = PCCERT_CHAIN_CONTEXT;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { CertFreeCertificateChain(h); }
};

struct CertStoreTraits {
  using Handle = HCERTSTORE;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle h) { CertCloseStore(h, 0); }
};

using ScopedKernelHandle = ScopedGeneric<KernelHandleTraits>;
using ScopedFileHandle = ScopedGeneric<FileHandleTraits>;
using ScopedFindHandle = ScopedGeneric<FindHandleTraits>;
using ScopedModule = ScopedGeneric<ModuleTraits>;
using ScopedRegistryKey = ScopedGeneric<RegistryKeyTraits>;
using ScopedInternetHandle = ScopedGeneric<InternetHandleTraits>;
using ScopedEventLog = ScopedGeneric<EventLogTraits>;
using ScopedCertContext = ScopedGeneric<CertContextTraits>;
using ScopedCertChain = ScopedGeneric<CertChainTraits>;
using ScopedCertStore = ScopedGeneric<CertStoreTraits>;

} // namespace quillmark
