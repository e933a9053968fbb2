// The C++ runtime calls its terminate handler when an exception escapes
// where none may. Its own handler names the exception's type through the C++
// demangler, which would be a tenth of this DLL, and writes to a console the
// host does not have. This one tells a debugger the type's mangled name and
// ends the process as the runtime's handler does. It is linked into the DLL
// itself so that it, not the runtime's, answers the runtime's reference.

#include <windows.h>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>
#include <typeinfo>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  try {
    std::string message = "Quillmark: terminate called";
    if (const std::type_info* type = abi::__cxa_current_exception_type())
      message = message + " after an exception of type " + type->name();
    OutputDebugStringA((message + "\n").c_str());
  } catch (...) {
    OutputDebugStringA("Quillmark: terminate called\n");
  }
  std::abort();
}

} // namespace __gnu_cxx
