// Where the sample uploader sends files: the report server of the build
// settings, unless the environment names another.
#pragma once

#include <optional>
#include <string>

struct UploadTarget {
  std::wstring host;
  unsigned short port = 0;
  bool secure = false; // HTTPS, as the build's report server may be
};

// The variable that overrides the build's report server, as
// "http://HOST:PORT" (the port may be left out for 80).
inline constexpr wchar_t kUploadUrlVariable[] = L"QUILLMARK_UPLOAD_URL";

// Reads "http://HOST[:PORT][/...]"; none for anything else.
std::optional<UploadTarget> ParseUploadUrl(const std::wstring& url);

// The target named by the environment when it is set and well formed, else
// the build's report server.
UploadTarget CurrentUploadTarget();
