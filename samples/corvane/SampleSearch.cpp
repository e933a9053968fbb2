/*
 * The search object keeps a vector of product names that only grows. Each Search sets latest_ to
 * the current end and appends the ANSI names the Security Center gives. GetResult indexes from
 * latest_, so earlier results keep their addresses for hosts that still hold them.
 */
#include "SampleSearch.h"

#include "ComApartment.h"
#include "SecurityCenter.h"

#include <limits>
#include <new>
#include <string_view>

namespace {

// The caller reads names in the ANSI code page; characters it lacks become
// its default character.
std::string ToAnsi(std::wstring_view text) {
  // Text too long to pass as an int, like empty text, yields an empty name, which Search then
  // skips.
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return {};
  std::string ansi(static_cast<size_t>(size), '\0');
  const int written =
      WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), size, nullptr, nullptr);
  ansi.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return ansi;
}

} // namespace

int32_t SampleSearch::Initialize(int32_t, int32_t* first, int32_t* second, int32_t* third) {
  for (int32_t* value : {first, second, third}) {
    if (value)
      *value = 0;
  }
  return 0;
}

void SampleSearch::Destroy() {
  delete this;
}

int32_t SampleSearch::Search(int32_t* found, int32_t) {
  if (found)
    *found = 0;
  latest_ = results_.size();
  // No exception may reach the caller, which knows nothing of C++.
  try {
    // Held for this search only; a thread already in another apartment still counts as usable.
    const ComApartment apartment;
    if (!apartment.usable())
      return apartment.status();
    const AntivirusProducts products = FindAntivirusProducts();
    for (const std::wstring& name : products.names) {
      std::string ansi = ToAnsi(name);
      if (!ansi.empty())
        results_.push_back(std::make_unique<ProductName>(std::move(ansi)));
    }
    if (found)
      *found = static_cast<int32_t>(results_.size() - latest_);
    return products.status;
  } catch (const std::bad_alloc&) {
    // Drops the names this search added before memory ran out, so earlier results stay intact.
    results_.resize(latest_);
    return E_OUTOFMEMORY;
  }
}

ICorvaneResult* SampleSearch::GetResult(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= results_.size() - latest_)
    return nullptr;
  return results_[latest_ + static_cast<size_t>(index)].get();
}
