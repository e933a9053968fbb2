// Naming, creating and binding job files in the job directory.
#pragma once

#include "jobs/ReportJob.h"
#include "platform/DraftFiles.h"

#include <windows.h>

#include <functional>
#include <string>

// Writes a job file's content into the file at the given path. Returns 0 or
// the Windows error.
using JobFileContent = std::function<DWORD(const std::wstring& path)>;

// Creates the empty job file "<time stamp>#<kind>.report" in the job
// directory. Returns 0, or the Windows error of the failed create; a file that
// already exists is never emptied (ERROR_FILE_EXISTS). `path` receives the
// full path on success. A job directory deleted under the running reporter is
// made again.
DWORD WriteJobFile(const std::wstring& kind, std::wstring* path = nullptr);

// The same, with the content `content` writes: the job file appears under its
// name complete or not at all.
DWORD WriteJobFile(const std::wstring& kind, const JobFileContent& content,
                   std::wstring* path = nullptr);

// Binds a new job object to its job file, a name in the job directory (or in
// `directory`, which ends in a backslash).
void BindToFile(Jobs::ReportJob& job, const std::wstring& fileName);
void BindToFile(Jobs::ReportJob& job, const std::wstring& directory, const std::wstring& fileName);

// Deletes the files of `directory` whose names match `pattern` and, when
// given, `chosen`. A stopped worker deletes nothing more.
void DeleteMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         const std::function<bool(const std::wstring& name)>& chosen = {});

// The file name of `path` without directory and without its last extension.
std::wstring GetFileStem(const std::wstring& path);
