/* Compiled by clang in MSVC mode as C (cl's /TC /W4 /WX) against the stand-in
 * SDK headers in msvc/. Nothing here runs. */
#define COBJMACROS
#include "Quillmark.h"

HRESULT StartReporter(IQuillmark* reporter) {
  return IQuillmark_Start(reporter);
}

LONG JobFileKind(void) {
  return QuillmarkNotifyJobFile;
}
