// How a call inside the component went: success, or the Win32 error code it
// failed with. The host's COM methods and the exports turn it into the
// HRESULTs they have always returned; everything below them passes it on.
#pragma once

#include <windows.h>

#include <optional>
#include <utility>

namespace quillmark {

class [[nodiscard]] Status {
public:
  // Success.
  constexpr Status() = default;
  // ERROR_SUCCESS is success; any other code a failure.
  constexpr explicit Status(DWORD error) : error_(error) {}

  // The calling thread's last error, for a call that has just failed. A call
  // that failed without setting one still comes back as a failure.
  static Status LastError() {
    const DWORD error = GetLastError();
    return Status(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
  }

  // An HRESULT from COM or a sibling component: its Win32 code when it
  // carries one, the HRESULT itself otherwise. A failing HRESULT whose Win32
  // code is 0 keeps the HRESULT, or it would read as success.
  static constexpr Status FromHresult(HRESULT result) {
    if (SUCCEEDED(result))
      return Status();
    if (HRESULT_FACILITY(result) == FACILITY_WIN32 && HRESULT_CODE(result) != ERROR_SUCCESS)
      return Status(HRESULT_CODE(result));
    return Status(static_cast<DWORD>(result));
  }

  constexpr bool ok() const { return error_ == ERROR_SUCCESS; }
  constexpr DWORD error() const { return error_; }
  constexpr bool operator==(const Status&) const = default;

private:
  DWORD error_ = ERROR_SUCCESS;
};

// An HTTP answer that says the server did not take a request (a 503, say) as
// an error code. Application codes have bit 29 set, so none is a system's.
inline constexpr DWORD kHttpStatusErrorBase = 0x20000000;
constexpr DWORD HttpStatusError(unsigned status) {
  return kHttpStatusErrorBase + (status & 0xFFFF);
}
// The report server's public key is not one the build pins: an application
// code too, beyond those of the HTTP statuses.
inline constexpr DWORD kPinMismatchError = kHttpStatusErrorBase + 0x10000;

// The HTTP status an error code stands for, when it stands for one.
constexpr std::optional<unsigned> HttpStatusOf(DWORD error) {
  if (error < kHttpStatusErrorBase || error > kHttpStatusErrorBase + 0xFFFF)
    return std::nullopt;
  return error - kHttpStatusErrorBase;
}

// A value, or the failure that kept the call from making one.
template <typename T> class [[nodiscard]] Result {
public:
  Result(T value) : value_(std::move(value)) {}
  // `failure` must not be a success: a result without a value is a failure.
  Result(Status failure) : failure_(failure.ok() ? Status(ERROR_GEN_FAILURE) : failure) {}

  bool ok() const { return value_.has_value(); }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }
  Status status() const { return ok() ? Status() : failure_; }

  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const T& operator*() const { return *value_; }

private:
  std::optional<T> value_;
  Status failure_;
};

} // namespace quillmark
