// Diagnostics for support staff: each command inspects, none changes anything.
#include <cstdio>
#include <cwchar>

namespace {

void Usage() { std::fputs("usage: qmtool COMMAND [ARGS...]\n", stderr); }

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::fprintf(stderr, "qmtool: unknown command '%ls'\n", argv[1]);
  Usage();
  return 2;
}
