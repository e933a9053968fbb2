/*
 * Reads a whole report file into memory, then posts it through WinINet to the target's host and
 * port. It opens a session with fixed timeouts, a connection, and a POST request whose path
 * carries the kind and the file name in percent-encoded UTF-8. Each failed step gives its Win32
 * error as an HRESULT. A non-2xx answer gives a facility-25 result built from the HTTP status.
 */
#include "FilePost.h"

#include "platform/ScopedHandle.h"

#include <wininet.h>

using quillmark::ScopedFileHandle;
using quillmark::ScopedInternetHandle;

namespace {

// Report files are a few kilobytes; anything far larger is not one.
constexpr LONGLONG kLargestUpload = 64 * 1024 * 1024;

// Used for the connect, send and receive timeouts alike: 15 seconds each.
constexpr DWORD kTimeoutMs = 15000;

HRESULT LastError() {
  const DWORD error = GetLastError();
  // A failed call that left no error code still gives a failure, since
  // HRESULT_FROM_WIN32(ERROR_SUCCESS) would be S_OK.
  return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_INTERNET_INTERNAL_ERROR);
}

HRESULT HttpStatusResult(DWORD status) {
  // The status goes into the code field, so a 404 answer becomes 0x80190194.
  return MAKE_HRESULT(SEVERITY_ERROR, 25, status & 0xFFFF);
}

HRESULT ReadWholeFile(const std::wstring& path, std::string& content) {
  const ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return LastError();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size))
    return LastError();
  // The check comes before the buffer is sized, and the 64 MiB bound keeps the size within the
  // DWORD that ReadFile takes.
  if (size.QuadPart > kLargestUpload)
    return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  content.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file skips ReadFile, leaving read at 0 and the body empty.
  if (!content.empty() &&
      !ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr))
    return LastError();
  // A file that shrank while it was read is sent as far as it went.
  content.resize(read);
  return S_OK;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A failed size query returns 0 and gives an empty string; the second call then writes nothing
  // into it.
  std::string converted(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                      size, nullptr, nullptr);
  return converted;
}

std::wstring PercentEncoded(const std::string& bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::wstring encoded;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and - . _ ~ pass unchanged. Every other byte, each byte of a multi-byte
    // UTF-8 character included, becomes %XX in upper-case hex; a space gives %20.
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      encoded += static_cast<wchar_t>(byte);
    } else {
      encoded += L'%';
      encoded += static_cast<wchar_t>(kDigits[byte >> 4]);
      encoded += static_cast<wchar_t>(kDigits[byte & 0xF]);
    }
  }
  return encoded;
}

std::wstring FileName(const std::wstring& path) {
  // Either separator counts, so "C:\a/b.txt" yields "b.txt"; a path with neither is returned
  // whole.
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

std::wstring UploadPath(const std::wstring& filePath, LONG kind) {
  // Kind 3 and "C:\Jobs\a b.report" give "/upload?kind=3&name=a%20b.report".
  return L"/upload?kind=" + std::to_wstring(kind) + L"&name=" +
         PercentEncoded(Utf8(FileName(filePath)));
}

HRESULT PostFile(const UploadTarget& target, const std::wstring& filePath, LONG kind) {
  std::string content;
  if (const HRESULT read = ReadWholeFile(filePath, content); FAILED(read))
    return read;

  // Declared in this order, the handles close request first, root last.
  const ScopedInternetHandle root(
      InternetOpenW(L"Brantle", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root)
    return LastError();
  // Return values are ignored, so an option that cannot be set leaves WinINet's default timeout in
  // place.
  for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    DWORD timeout = kTimeoutMs;
    InternetSetOptionW(root.get(), option, &timeout, sizeof(timeout));
  }
  const ScopedInternetHandle connection(InternetConnectW(
      root.get(), target.host.c_str(), target.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection)
    return LastError();
  const std::wstring path = UploadPath(filePath, kind);
  const ScopedInternetHandle request(HttpOpenRequestW(
      connection.get(), L"POST", path.c_str(), L"HTTP/1.1", nullptr, nullptr,
      INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_COOKIES |
          INTERNET_FLAG_NO_UI | (target.secure ? INTERNET_FLAG_SECURE : 0),
      0));
  if (!request)
    return LastError();
  constexpr wchar_t kHeaders[] = L"Content-Type: application/octet-stream\r\n";
  // A header length of -1 lets WinINet measure the null-terminated headers. The whole file goes as
  // the body in this one call.
  if (!HttpSendRequestW(request.get(), kHeaders, static_cast<DWORD>(-1L), content.data(),
                        static_cast<DWORD>(content.size())))
    return LastError();

  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                      &size, nullptr))
    return LastError();
  // Only 2xx counts as delivered; a 500 answer gives 0x801901F4.
  return status >= 200 && status < 300 ? S_OK : HttpStatusResult(status);
}
