// Owning wrapper for the run-time library's FILE streams: closes once.
#pragma once

#include <cstdio>
#include <memory>

namespace quillmark {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace quillmark
