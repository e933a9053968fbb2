// Compiled by clang in MSVC mode (cl's /W4 /permissive- /WX) against the
// stand-in SDK headers in msvc/: what a Visual Studio project sees of the
// header. Nothing here runs.
#include "Quillmark.h"

static_assert(sizeof(NotifyKind) == sizeof(LONG), "Notify passes its kind as a LONG");
static_assert(__uuidof(IQuillmark).Data1 == 0x1a2b57d3 && __uuidof(IQuillmark).Data2 == 0x1062 &&
                  __uuidof(IQuillmark).Data3 == 0x4166 && __uuidof(IQuillmark).Data4[7] == 0xf7,
              "__uuidof(IQuillmark) is IID_IQuillmark");

HRESULT QueryReporter(IUnknown* object, IQuillmark** reporter) {
  return object->QueryInterface(IID_PPV_ARGS(reporter));
}

bool IsReporterInterface(REFIID iid) {
  return IsEqualIID(iid, IID_IQuillmark);
}
