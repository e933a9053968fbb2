// Compiled as C++11 only: the SDK header asks no more of a host's compiler.
#include "Quillmark.h"

static_assert(sizeof(NotifyKind) == sizeof(LONG), "Notify passes its kind as a LONG");

bool IsReporterInterface(REFIID iid) {
  return IsEqualIID(iid, IID_IQuillmark) != 0;
}
