// Conversions between 8-bit text in the thread's ANSI code page and UTF-16.
#pragma once

#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// Raised when a conversion cannot be completed; carries the HRESULT made from
// the system's error (E_OUTOFMEMORY when memory ran out).
class ConversionError : public std::exception {
public:
  explicit ConversionError(HRESULT result) : result_(result) {}
  HRESULT Result() const { return result_; }
  const char* what() const noexcept override { return "text conversion failed"; }

private:
  HRESULT result_;
};

// The HRESULT a failed conversion carries for the Windows error `error`: the
// code itself when it is 0 or negative, else the Win32 facility form.
HRESULT ConversionResultFor(DWORD error);

// The code page of all conversions, chosen once per process: the thread's ANSI
// code page.
UINT ConversionCodePage();

// The code page the conversions use on a system of the given platform and
// major version.
UINT ChooseConversionCodePage(DWORD platformId, DWORD majorVersion);

std::wstring NarrowToWide(std::string_view text);
std::wstring NarrowToWide(std::string_view text, UINT codePage);
// Absent text (null) gives an absent result.
std::optional<std::wstring> NarrowToWide(const char* text);

std::string WideToNarrow(std::wstring_view text);
std::string WideToNarrow(std::wstring_view text, UINT codePage);
std::optional<std::string> WideToNarrow(const wchar_t* text);

} // namespace quillmark
