/*
 * Checks that a DLL expected in the host's folder exists, is a file rather than a folder, maps as
 * an image of this process's bitness and exports a named function. Each failure becomes a
 * CheckFail carrying the same reinstall advice. Inspect does all the work; the three public
 * functions only supply the file, the export, the finding's name and the sentence that ends the
 * advice.
 */
#include "diagnostics/SiblingCheck.h"

#include "platform/FailureTrace.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <string>

namespace quillmark {

namespace {

// An export name, which is ASCII, as wide text.
std::wstring Widen(const char* text) {
  // Each byte becomes one wide unit of the same value, which is right only for ASCII.
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

CheckResult Inspect(const std::wstring& moduleDirectory, const wchar_t* fileName,
                    const char* requiredExport, const wchar_t* checkName,
                    const wchar_t* consequence) {
  std::wstring path = moduleDirectory;
  // A separator is added only when the directory lacks one, so "C:\app" and "C:\app\" give the
  // same path.
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
    path += L'\\';
  path += fileName;
  const std::wstring advice = std::wstring(L"Reinstall the product: its installer puts ") +
                              fileName + L" beside the host. Until then, " + consequence;

  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Either not-found code means missing, whether the file itself or a folder on its path is
    // absent. Other errors, such as denied access, are reported with their description.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return CheckFail(checkName, L"not beside the host: " + path, advice);
    return CheckFail(checkName, path + L" cannot be read: " + DescribeError(error), advice);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return CheckFail(checkName, L"a folder, not a DLL: " + path, advice);

  // DONT_RESOLVE_DLL_REFERENCES maps the image and does no more: no DllMain
  // runs, on loading or on freeing, and no import is resolved, so checking a
  // broken or foreign DLL runs none of its code and loads none of its
  // dependencies.
  const ScopedModule module(LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
  if (!module) {
    std::wstring error = DescribeError(GetLastError());
    // The loader's messages name the file as "%1".
    if (const size_t insert = error.find(L"%1"); insert != std::wstring::npos)
      error.replace(insert, 2, fileName);
    // The bitness is the pointer size in bits: 8-byte pointers give "64-bit" and 4-byte ones
    // "32-bit".
    return CheckFail(checkName,
                     path + L" does not load as a " + std::to_wstring(sizeof(void*) * 8) +
                         L"-bit DLL: " + error,
                     advice);
  }
  const std::wstring exportName = Widen(requiredExport);
  // The image is only mapped, but its export table can still be looked up.
  if (!GetProcAddress(module.get(), requiredExport))
    return CheckFail(checkName, path + L" loads but does not export " + exportName, advice);
  return CheckOk(checkName, path + L" loads and exports " + exportName);
}

} // namespace

CheckResult CheckSiblingComponent(const std::wstring& moduleDirectory, const wchar_t* fileName,
                                  const char* requiredExport, const wchar_t* checkName) {
  return Inspect(moduleDirectory, fileName, requiredExport, checkName,
                 L"the component works without it.");
}

CheckResult CheckUploadComponent(const std::wstring& moduleDirectory) {
  return Inspect(moduleDirectory, L"Brantle.dll", "DllGetClassObject", L"upload component",
                 L"scan and profile reports wait in the job directory.");
}

CheckResult CheckAntivirusComponent(const std::wstring& moduleDirectory) {
  return Inspect(moduleDirectory, L"Corvane.dll", "CreateCorvaneComponent2",
                 L"anti-virus component", L"profile reports name no anti-virus product.");
}

} // namespace quillmark
