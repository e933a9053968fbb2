#include "tools/qmtool/MachineIdCommand.h"

#include "diagnostics/MachineIdentifierCheck.h"
#include "jobs/MachineUuid.h"
#include "platform/MachineGuid.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

using namespace quillmark;

namespace {

constexpr int kNotAcceptable = 1;
constexpr int kUsageError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool machine-id\n"
    L"  Shows the stored machine identifier and its report form. Changes nothing.\n"
    L"  Exit status: 0 a start would accept the stored identifier, 1 a start would\n"
    L"  make a new one, 2 bad command line.\n";

} // namespace

std::wstring_view MachineIdUsage() {
  return kUsage;
}

int RunMachineIdCommand(const std::vector<std::wstring>& args, std::wostream& out,
                        std::wostream& err) {
  if (!args.empty()) {
    err << kUsage;
    return kUsageError;
  }
  out << L"key: HKEY_CLASSES_ROOT\\" << kMachineGuidKey << L"\n";
  HKEY opened = nullptr;
  const LSTATUS open = RegOpenKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0,
                                     KEY_QUERY_VALUE | kMachineGuidView, &opened);
  const ScopedRegistryKey key(open == ERROR_SUCCESS ? opened : nullptr);
  if (!key) {
    out << L"stored: none, the key cannot be opened (error " << open << L")\n"
        << L"acceptable: no; until the key can be read, every start reports a new identifier\n";
    return kNotAcceptable;
  }

  std::wstring text;
  const DWORD textRead =
      ReadRegistryString(key.get(), kMachineGuidValue, text, kMachineGuidCapacity).error();
  if (textRead == ERROR_SUCCESS)
    out << L"stored: " << text << L"\n";
  else if (textRead == ERROR_FILE_NOT_FOUND)
    out << L"stored: nothing\n";
  else
    out << L"stored: a value that cannot be read as text (error " << textRead << L")\n";
  GUID guid{};
  const DWORD read = ReadMachineGuid(key.get(), guid).error();
  if (read != ERROR_SUCCESS) {
    out << L"acceptable: no, " << MachineGuidProblem(read)
        << L"; the next start stores a new identifier\n";
    return kNotAcceptable;
  }
  std::wstring uuid = GuidText(guid);
  static_cast<void>(MakeMachineUuid(uuid));
  out << L"acceptable: yes\n" << L"report form: " << uuid << L"\n";
  return 0;
}
