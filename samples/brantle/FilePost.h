// Sends one file to the report receiver as the body of an HTTP POST.
#pragma once

#include "UploadTarget.h"

#include <windows.h>

#include <string>

// The path the file is posted to: "/upload?kind=<kind>&name=<file name>",
// the name in UTF-8 and percent-encoded.
std::wstring UploadPath(const std::wstring& filePath, LONG kind);

// Posts the content of `filePath` to `target`. S_OK when the receiver
// answered 2xx; the Win32 error of a failed step, or an HTTP status result
// (facility 25) for any other answer.
HRESULT PostFile(const UploadTarget& target, const std::wstring& filePath, LONG kind);
