// A stand-in for the search component "Corvane.dll". Its objects are laid
// out by hand, tables of functions called with the member-function
// convention (the object in ECX), so that it checks the program's side
// instead of sharing its declarations.
#include "SiblingProtocol.h"
#include "SiblingRecord.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using sibling::Record;
using sibling::Returned;

struct Search;
struct Result;

struct ResultTable {
  const char*(__thiscall* getName)(Result* self);
};

struct Result {
  const ResultTable* table;
  Search* owner;
};

struct SearchTable {
  int32_t(__thiscall* initialize)(Search* self, int32_t reserved, int32_t* first, int32_t* second,
                                  int32_t* third);
  void(__thiscall* destroy)(Search* self);
  int32_t(__thiscall* search)(Search* self, int32_t* found, int32_t mode);
  Result*(__thiscall* getResult)(Search* self, int32_t index);
};

struct Search {
  const SearchTable* table;
  Search* self;
  Result result;
  std::string name;
};

void Log(const std::string& line) {
  Record(kCorvaneLogVariable, line);
}

std::string Call(Search* self, const char* name) {
  return self && self->self == self ? name : std::string(name) + " (wrong object)";
}

std::string Pointed(const int32_t* value) {
  return value ? std::to_string(*value) : "null";
}

const char* __thiscall GetName(Result* self) {
  const bool ours = self && self->owner && self->owner->self == self->owner;
  const std::optional<std::wstring> name = sibling::Variable(kCorvaneNameVariable);
  if (!name || !ours) {
    Log(std::string(ours ? "GetName" : "GetName (wrong object)") + " -> null");
    return nullptr;
  }
  // The name stays valid until the search object is destroyed.
  const int size = WideCharToMultiByte(CP_ACP, 0, name->c_str(), -1, nullptr, 0, nullptr, nullptr);
  self->owner->name.assign(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, name->c_str(), -1, self->owner->name.data(), size, nullptr,
                      nullptr);
  Log("GetName -> " + std::to_string(self->owner->name.size()) + " characters");
  return self->owner->name.c_str();
}

int32_t __thiscall Initialize(Search* self, int32_t reserved, int32_t* first, int32_t* second,
                              int32_t* third) {
  const std::string arguments = " " + std::to_string(reserved) + " " + Pointed(first) + " " +
                                Pointed(second) + " " + Pointed(third);
  for (int32_t* value : {first, second, third}) {
    if (value)
      *value = 7;
  }
  const int32_t result = sibling::NumberVariable(kCorvaneInitializeResultVariable, 0);
  Log(Call(self, "Initialize") + arguments + Returned(result));
  return result;
}

void __thiscall Destroy(Search* self) {
  Log(Call(self, "Destroy"));
  delete self;
}

int32_t __thiscall Find(Search* self, int32_t* found, int32_t mode) {
  const std::string arguments = " " + Pointed(found) + " " + std::to_string(mode);
  if (found)
    *found = sibling::NumberVariable(kCorvaneFoundVariable, 1);
  Log(Call(self, "Search") + arguments + " found " + Pointed(found));
  return 0;
}

Result* __thiscall GetResult(Search* self, int32_t index) {
  Result* result = sibling::Variable(kCorvaneNoResultVariable) ? nullptr : &self->result;
  Log(Call(self, "GetResult") + " " + std::to_string(index) + (result ? " -> result" : " -> null"));
  return result;
}

constexpr ResultTable kResultTable = {GetName};
constexpr SearchTable kSearchTable = {Initialize, Destroy, Find, GetResult};

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && !reserved)
    Log("Unload");
  return TRUE;
}

int32_t WINAPI CreateCorvaneComponent2(Search** object) {
  const int32_t result = sibling::NumberVariable(kCorvaneCreateResultVariable, 0);
  if (result != 0) {
    Log("CreateCorvaneComponent2" + Returned(result));
    return result;
  }
  auto* search = new Search{&kSearchTable, nullptr, {&kResultTable, nullptr}, {}};
  search->self = search;
  search->result.owner = search;
  *object = search;
  Log("CreateCorvaneComponent2" + Returned(result));
  return result;
}

} // extern "C"
