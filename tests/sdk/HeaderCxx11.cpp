// Compiled as C++11 only: the SDK header asks no more of a host's compiler.
#include "Quillmark.h"

static_assert(sizeof(NotifyKind) == sizeof(LONG), "Notify passes its kind as a LONG");

bool IsReporterInterface(REFIID iid) {
  return IsEqualIID(iid, IID_IQuillmark) != 0;
}

// __uuidof and IID_PPV_ARGS know the interface.
HRESULT QueryReporter(IUnknown* object, IQuillmark** reporter) {
  return object->QueryInterface(IID_PPV_ARGS(reporter));
}

bool UuidOfIsTheIid() {
  return IsEqualIID(__uuidof(IQuillmark), IID_IQuillmark) != 0;
}
