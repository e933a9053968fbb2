// The export the search component is reached through.
#include "SampleSearch.h"

#include <new>

extern "C" int32_t WINAPI CreateCorvaneComponent2(ICorvaneSearch** search) {
  if (!search)
    return E_POINTER;
  *search = new (std::nothrow) SampleSearch;
  return *search ? 0 : E_OUTOFMEMORY;
}
