// Naming, creating and binding job files in the job directory.
#pragma once

#include "jobs/ReportJob.h"

#include <windows.h>

#include <string>

// Creates the empty job file "<time stamp>#<kind>.report" in the job
// directory. Returns 0, or the Windows error of the failed create; a file that
// already exists is never emptied (ERROR_FILE_EXISTS). `path` receives the
// full path on success.
DWORD WriteJobFile(const std::wstring& kind, std::wstring* path = nullptr);

// Binds a new job object to its job file, a name in the job directory (or in
// `directory`, which ends in a backslash).
void BindToFile(Jobs::ReportJob& job, const std::wstring& fileName);
void BindToFile(Jobs::ReportJob& job, const std::wstring& directory, const std::wstring& fileName);

// The file name of `path` without directory and without its last extension.
std::wstring GetFileStem(const std::wstring& path);
