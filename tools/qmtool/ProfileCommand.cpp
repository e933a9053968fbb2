#include "tools/qmtool/ProfileCommand.h"

#include "jobs/UserProfileValues.h"
#include "tools/qmtool/ModuleFolder.h"

#include <windows.h>

#include <iomanip>

using namespace quillmark;

namespace {

constexpr int kNotAFolder = 1;
constexpr int kUsageError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool profile MODULEDIR\n"
    L"  Shows the profile values a UserProfile job would collect now, the values\n"
    L"  last reported (MODULEDIR\\ReportJobs\\userProfileSave) and which of them\n"
    L"  it would report. Hands nothing over and writes nothing.\n"
    L"  Exit status: 0 shown, 1 MODULEDIR is not a folder, 2 bad command line.\n";

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

} // namespace

std::wstring_view ProfileUsage() {
  return kUsage;
}

int RunProfileCommand(const std::vector<std::wstring>& args, std::wostream& out,
                      std::wostream& err) {
  return RunProfileCommandWith({}, args, out, err);
}

int RunProfileCommandWith(const ProfileSources& sources, const std::vector<std::wstring>& args,
                          std::wostream& out, std::wostream& err) {
  if (args.size() != 1 || args[0].empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::wstring moduleDirectory = ModuleFolderArgument(args[0]);
  if (!IsFolder(moduleDirectory)) {
    err << L"qmtool: " << moduleDirectory << L" is not a folder\n";
    return kNotAFolder;
  }

  const std::wstring saveFilePath = moduleDirectory + L"ReportJobs\\" + kUserProfileSaveFile;
  // A host in MODULEDIR finds the search component there.
  SetDllDirectoryW(moduleDirectory.c_str());
  const UserProfileValues current = CollectUserProfile(moduleDirectory, {}, sources);
  SetDllDirectoryW(nullptr);
  const UserProfileValues saved = ReadSavedProfile(saveFilePath);
  const UserProfileChanges changes = CompareProfiles(current, saved);

  out << L"Installation record: " << moduleDirectory << L"RecordConfig.ini\n"
      << L"Save file: " << saveFilePath
      << (GetFileAttributesW(saveFilePath.c_str()) == INVALID_FILE_ATTRIBUTES
              ? L" (none: every value counts as saved empty)\n"
              : L"\n");
  std::wstring reported;
  for (const ProfileEntry& entry : kProfileEntries) {
    const bool changed = changes.*entry.changed;
    out << std::left << std::setw(20) << entry.key << std::right
        << (changed ? L"reported" : L"same") << L"  now " << Quoted(current.*entry.value)
        << L", saved " << Quoted(saved.*entry.value) << L"\n";
    if (changed)
      reported += std::wstring(L", ") + entry.key;
  }
  if (changes.Any())
    out << L"A UserProfile job would report: " << kUuidKey << reported << L"\n";
  else
    out << L"Nothing changed: a UserProfile job would write nothing.\n";
  return 0;
}
