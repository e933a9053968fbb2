// A stand-in for the upload component "Brantle.dll". Its uploader is laid
// out by hand, a table of __stdcall functions that take the object first, so
// that it checks the calling convention of the program's side instead of
// sharing its declarations.
#include "SiblingProtocol.h"
#include "SiblingRecord.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

using sibling::Record;
using sibling::Returned;
using sibling::Utf8;

struct Uploader;

// The program's callback as the uploader sees it: three slots, no IUnknown.
struct Callback;
struct CallbackTable {
  HRESULT(__stdcall* onEvent)(Callback* self, LONG event);
  HRESULT(__stdcall* onStatus)(Callback* self, LONG first, LONG second);
  HRESULT(__stdcall* onResult)(Callback* self, LONG first, LONG second);
};
struct Callback {
  const CallbackTable* table;
};

struct UploaderTable {
  HRESULT(__stdcall* queryInterface)(Uploader* self, REFIID iid, void** object);
  ULONG(__stdcall* addRef)(Uploader* self);
  ULONG(__stdcall* release)(Uploader* self);
  HRESULT(__stdcall* setCallback)(Uploader* self, Callback* callback);
  HRESULT(__stdcall* startUpload)(Uploader* self);
  HRESULT(__stdcall* setOption)(Uploader* self, LONG option, LPCWSTR value);
  HRESULT(__stdcall* unused)(Uploader* self);
  HRESULT(__stdcall* addFile)(Uploader* self, LPCWSTR path, LONG constant, LONG kind);
  HRESULT(__stdcall* closeFileList)(Uploader* self);
};

struct Uploader {
  const UploaderTable* table;
  // The uploader's own check of the object pointer it is called with.
  Uploader* self;
  LONG references;
  Callback* callback;
};

void Log(const std::string& line) {
  Record(kBrantleLogVariable, line);
}

// The call's name, marked when the object pointer is not this uploader.
std::string Call(Uploader* self, const char* name) {
  return self && self->self == self ? name : std::string(name) + " (wrong object)";
}

std::atomic<int> callsInside{0};

// Marks one call inside the uploader for as long as it runs, and records a
// call that begins while another is still inside.
class Inside {
public:
  explicit Inside(const char* call) {
    if (callsInside++ > 0)
      Log(std::string("Overlap ") + call);
  }
  ~Inside() { --callsInside; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
};

HRESULT ResultFor(const wchar_t* call) {
  return sibling::NumberVariable(std::wstring(kBrantleResultPrefix) + call, S_OK);
}

std::string Hex(const void* data, size_t size) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof(digits), "%02x", static_cast<const BYTE*>(data)[i]);
    text += digits;
  }
  return text;
}

HRESULT __stdcall QueryInterface(Uploader* self, REFIID, void** object) {
  if (object)
    *object = nullptr;
  Log(Call(self, "QueryInterface") + Returned(E_NOINTERFACE));
  return E_NOINTERFACE;
}

ULONG __stdcall AddRef(Uploader* self) {
  const ULONG count = ++self->references;
  Log(Call(self, "AddRef") + Returned(count));
  return count;
}

ULONG __stdcall Release(Uploader* self) {
  const Inside inside("Release");
  const ULONG count = --self->references;
  Log(Call(self, "Release") + Returned(count));
  if (count == 0)
    delete self;
  return count;
}

HRESULT __stdcall SetCallback(Uploader* self, Callback* callback) {
  const Inside inside("SetCallback");
  self->callback = callback;
  const HRESULT result = ResultFor(L"SetCallback");
  Log(Call(self, "SetCallback") + (callback ? " callback" : " null") + Returned(result));
  return result;
}

// Calls each operation of the callback, as an uploader reporting progress
// would, and records what they returned.
HRESULT __stdcall StartUpload(Uploader* self) {
  const Inside inside("StartUpload");
  if (const auto hold = sibling::Variable(kBrantleHoldVariable)) {
    Log("StartUpload waits");
    if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold->c_str())) {
      WaitForSingleObject(event, 30000);
      CloseHandle(event);
    }
  }
  std::string answers;
  if (Callback* callback = self->callback) {
    answers = " callback " + std::to_string(callback->table->onEvent(callback, 1)) + " " +
              std::to_string(callback->table->onStatus(callback, 2, 3)) + " " +
              std::to_string(callback->table->onResult(callback, 4, 5));
  }
  const HRESULT result = ResultFor(L"StartUpload");
  Log(Call(self, "StartUpload") + answers + Returned(result));
  return result;
}

HRESULT __stdcall SetOption(Uploader* self, LONG option, LPCWSTR value) {
  const Inside inside("SetOption");
  const HRESULT result = ResultFor(L"SetOption");
  Log(Call(self, "SetOption") + " " + std::to_string(option) + " " +
      (value ? Utf8(value) : "null") + Returned(result));
  return result;
}

HRESULT __stdcall Unused(Uploader* self) {
  Log(Call(self, "Unused") + Returned(E_NOTIMPL));
  return E_NOTIMPL;
}

HRESULT __stdcall AddFile(Uploader* self, LPCWSTR path, LONG constant, LONG kind) {
  const Inside inside("AddFile");
  if (const auto copy = sibling::Variable(kBrantleCopyVariable); copy && path)
    CopyFileW(path, copy->c_str(), FALSE);
  const HRESULT result = ResultFor(L"AddFile");
  Log(Call(self, "AddFile") + " " + (path ? Utf8(path) : "null") + " " + std::to_string(constant) +
      " " + std::to_string(kind) + Returned(result));
  return result;
}

HRESULT __stdcall CloseFileList(Uploader* self) {
  const Inside inside("CloseFileList");
  const HRESULT result = ResultFor(L"CloseFileList");
  Log(Call(self, "CloseFileList") + Returned(result));
  return result;
}

constexpr UploaderTable kUploaderTable = {QueryInterface, AddRef,      Release,
                                          SetCallback,    StartUpload, SetOption,
                                          Unused,         AddFile,     CloseFileList};

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Only an unload through FreeLibrary is recorded, not the end of the
  // process.
  if (reason == DLL_PROCESS_DETACH && !reserved)
    Log("Unload");
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
  const std::string call =
      "DllGetClassObject " + Hex(&classId, sizeof(CLSID)) + " " + Hex(&iid, sizeof(IID));
  if (sibling::Variable(kBrantleNoUploaderVariable)) {
    Log(call + Returned(CLASS_E_CLASSNOTAVAILABLE));
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  auto* uploader = new Uploader{&kUploaderTable, nullptr, 1, nullptr};
  uploader->self = uploader;
  *object = uploader;
  Log(call + Returned(S_OK));
  return S_OK;
}

} // extern "C"
