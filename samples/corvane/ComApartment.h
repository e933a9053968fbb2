// COM on the calling thread for the length of one search, whatever the host
// has already set up there.
#pragma once

#include <windows.h>

class ComApartment {
public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when COM cannot be used on this thread at all.
  bool usable() const;
  HRESULT status() const { return status_; }

private:
  HRESULT status_;
};
