#include "platform/ModulePaths.h"

namespace quillmark {

namespace {

// The full path of `module`'s file, of any length; empty when it cannot be read.
std::wstring ModuleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

std::wstring GetModuleDirectory() {
  std::wstring directory = DirectoryOf(ModuleFileName(nullptr));
  return directory.empty() ? L".\\" : directory;
}

HMODULE GetComponentModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&GetComponentModule), &module);
  return module;
}

std::wstring GetComponentDirectory() {
  return DirectoryOf(ModuleFileName(GetComponentModule()));
}

} // namespace quillmark
