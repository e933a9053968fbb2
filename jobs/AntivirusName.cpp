#include "jobs/AntivirusName.h"

#include "jobs/CorvaneSearch.h"
#include "platform/ScopedHandle.h"
#include "platform/TextConversion.h"

#include <string_view>

namespace quillmark {

namespace {

// Destroy is the only release the component offers; its results are not
// released on their own.
struct SearchTraits {
  using Handle = ICorvaneSearch*;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle search) { search->Destroy(); }
};

constexpr int32_t kSearchMode = 1;

} // namespace

std::wstring GetAntivirusName(const wchar_t* library) {
  const ScopedModule module(LoadLibraryW(library));
  if (!module)
    return {};
  const auto create = reinterpret_cast<CreateCorvaneComponentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "CreateCorvaneComponent2")));
  if (!create)
    return {};

  ICorvaneSearch* created = nullptr;
  const int32_t status = create(&created);
  // Declared after the module: the object is destroyed before its code is
  // unloaded, on every path.
  const ScopedGeneric<SearchTraits> search(created);
  if (status != 0 || !search)
    return {};

  int32_t first = 0, second = 0, third = 0;
  if (search.get()->Initialize(0, &first, &second, &third) != 0)
    return {};
  int32_t found = 0;
  search.get()->Search(&found, kSearchMode);
  if (found == 0)
    return {};
  ICorvaneResult* result = search.get()->GetResult(0);
  if (!result)
    return {};
  const char* name = result->GetName();
  if (!name)
    return {};

  try {
    return NarrowToWide(std::string_view(name)).substr(0, kAntivirusNameLength);
  } catch (const ConversionError&) {
    return {};
  }
}

} // namespace quillmark
