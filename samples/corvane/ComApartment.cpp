#include "ComApartment.h"

#include <objbase.h>

ComApartment::ComApartment() : status_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ComApartment::~ComApartment() {
  // Every successful call, S_FALSE included, is balanced; a thread the host
  // put in another apartment is left as it was.
  if (SUCCEEDED(status_))
    CoUninitialize();
}

bool ComApartment::usable() const {
  return SUCCEEDED(status_) || status_ == RPC_E_CHANGED_MODE;
}
