#include "platform/TextConversion.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace quillmark {

namespace {

[[noreturn]] void ThrowLastError() {
  throw ConversionError(ConversionResultFor(GetLastError()));
}

int CheckedLength(size_t length) {
  if (length > static_cast<size_t>(INT_MAX))
    throw ConversionError(E_OUTOFMEMORY);
  return static_cast<int>(length);
}

// A string of `length` units to convert into; running out of heap here is
// reported as the conversion's own error.
template <typename String> String MakeRoom(int length) {
  try {
    return String(static_cast<size_t>(length), typename String::value_type());
  } catch (const std::bad_alloc&) {
    throw ConversionError(E_OUTOFMEMORY);
  }
}

UINT LocaleAnsiCodePage() {
  const LCID locale = GetThreadLocale();
  const int size = GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0);
  if (size > 0) {
    std::string text(static_cast<size_t>(size), '\0');
    if (GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, text.data(), size) > 0) {
      const unsigned long codePage = std::strtoul(text.c_str(), nullptr, 10);
      if (codePage != 0 && codePage <= UINT_MAX)
        return static_cast<UINT>(codePage);
    }
  }
  return GetACP();
}

} // namespace

HRESULT ConversionResultFor(DWORD error) {
  return HRESULT_FROM_WIN32(error);
}

UINT ChooseConversionCodePage(DWORD platformId, DWORD majorVersion) {
  // Windows 2000 and later know the thread's own ANSI code page; older
  // systems only the default of the thread's locale.
  if (platformId == VER_PLATFORM_WIN32_NT && majorVersion > 4)
    return CP_THREAD_ACP;
  return LocaleAnsiCodePage();
}

UINT ConversionCodePage() {
  // 0 means "not chosen yet": neither choice above can give 0 (CP_ACP).
  static std::atomic<UINT> chosen{0};
  UINT codePage = chosen.load();
  if (codePage != 0)
    return codePage;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version))
    version = {};
  UINT expected = 0;
  codePage = ChooseConversionCodePage(version.dwPlatformId, version.dwMajorVersion);
  // Concurrent first calls agree on whichever choice was published first.
  return chosen.compare_exchange_strong(expected, codePage) ? codePage : expected;
}

std::wstring NarrowToWide(std::string_view text) {
  return NarrowToWide(text, ConversionCodePage());
}

std::wstring NarrowToWide(std::string_view text, UINT codePage) {
  if (text.empty())
    return {};
  const int length = CheckedLength(text.size());
  const int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (needed <= 0)
    ThrowLastError();
  auto result = MakeRoom<std::wstring>(needed);
  const int written = MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), needed);
  if (written <= 0)
    ThrowLastError();
  result.resize(static_cast<size_t>(written));
  return result;
}

std::optional<std::wstring> NarrowToWide(const char* text) {
  if (!text)
    return std::nullopt;
  return NarrowToWide(std::string_view(text));
}

std::string WideToNarrow(std::wstring_view text) {
  return WideToNarrow(text, ConversionCodePage());
}

std::string WideToNarrow(std::wstring_view text, UINT codePage) {
  if (text.empty())
    return {};
  const int length = CheckedLength(text.size());
  const int needed =
      WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0)
    ThrowLastError();
  auto result = MakeRoom<std::string>(needed);
  const int written = WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), needed,
                                          nullptr, nullptr);
  if (written <= 0)
    ThrowLastError();
  result.resize(static_cast<size_t>(written));
  return result;
}

std::optional<std::string> WideToNarrow(const wchar_t* text) {
  if (!text)
    return std::nullopt;
  return WideToNarrow(std::wstring_view(text));
}

} // namespace quillmark
