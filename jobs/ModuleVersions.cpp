/*
 * Reads the product version from the version resource of each of a fixed set of files and stores
 * it, blanks removed, as narrow text keyed by the bare file name, next to the machine identifier.
 */
#include "jobs/ModuleVersions.h"

#include "platform/FileVersion.h"
#include "platform/TextConversion.h"

#include <windows.h>

namespace quillmark {

namespace {

// The product version of the file at `path`; empty when it cannot be read.
std::wstring ProductVersionOf(const std::wstring& path) {
  VersionStrings strings;
  static_cast<void>(GetFileVersionStrings(strings, path, VersionFields::ProductVersion));
  // A file or version that could not be read leaves the field absent, so the result is empty text
  // rather than a failure.
  const auto found = strings.find(VersionFields::ProductVersion);
  return found == strings.end() ? std::wstring() : found->second;
}

} // namespace

std::wstring SystemDirectoryWithSlash() {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    if (length == 0)
      return {};
    // A length below the buffer size is the copied path without its null; otherwise it is the size
    // needed, so the buffer grows to it and the call repeats.
    if (length < directory.size()) {
      directory.resize(length);
      break;
    }
    directory.resize(length);
  }
  if (directory.back() != L'\\')
    directory += L'\\';
  return directory;
}

void CollectModuleVersions(AttributeMap& attributes, const std::wstring& machineUuid,
                           const std::wstring& systemDirectory,
                           const std::wstring& moduleDirectory) {
  attributes["uuid"] = WideToNarrow(machineUuid);
  const struct {
    const std::wstring& directory;
    const wchar_t* name;
  } files[] = {
      {systemDirectory, L"drivers\\Ravel.sys"}, {systemDirectory, L"drivers\\Stoneward.sys"},
      {moduleDirectory, L"DornCore.dll"},       {moduleDirectory, L"DornSvc.exe"},
      {moduleDirectory, L"DornGUI.exe"},        {moduleDirectory, L"Quillmark.dll"},
  };
  for (const auto& file : files) {
    const std::wstring path = file.directory + file.name;
    // The key drops any subdirectory: drivers\Ravel.sys is stored as Ravel.sys.
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    // Without its directory the path would name a file in the current one.
    const std::wstring version = file.directory.empty() ? std::wstring() : ProductVersionOf(path);
    attributes[WideToNarrow(name)] = WideToNarrow(RemoveBlanks(version));
  }
}

std::wstring RemoveBlanks(std::wstring_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (const wchar_t c : text) {
    if (c != L' ' && c != L'\t')
      result += c;
  }
  return result;
}

} // namespace quillmark
