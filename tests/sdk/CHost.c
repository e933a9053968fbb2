/*
 * A host written in C: loads Quillmark.dll from its own folder and drives one
 * reporter through the C view of the interface. Every call's result is
 * printed and checked; a result in the wrong slot or a kind passed wrongly
 * shows as a mismatch. Exits with 0 when every call returned what it should.
 */
#include "Quillmark.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static int failures = 0;

static void Expect(const char* call, HRESULT result, HRESULT expected) {
  printf("%s -> 0x%08lX\n", call, (unsigned long)result);
  if (result != expected) {
    printf("  expected 0x%08lX\n", (unsigned long)expected);
    ++failures;
  }
}

static void ExpectCount(const char* call, ULONG count, ULONG expected) {
  printf("%s -> %lu\n", call, (unsigned long)count);
  if (count != expected) {
    printf("  expected %lu\n", (unsigned long)expected);
    ++failures;
  }
}

/* The folder of this executable, with a trailing backslash, in `folder`
 * (`capacity` wide characters). Returns 0 when it does not fit. */
static int ExecutableFolder(wchar_t* folder, DWORD capacity) {
  wchar_t* slash;
  const DWORD length = GetModuleFileNameW(NULL, folder, capacity);
  if (length == 0 || length >= capacity)
    return 0;
  slash = wcsrchr(folder, L'\\');
  if (!slash)
    return 0;
  slash[1] = L'\0';
  return 1;
}

/* Waits up to ten seconds for the worker's first job file in ReportJobs\. */
static int WorkerWroteAJob(const wchar_t* folder) {
  wchar_t pattern[MAX_PATH + 32];
  int tries;
  if (wcslen(folder) + wcslen(L"ReportJobs\\*.report") >= sizeof pattern / sizeof pattern[0])
    return 0;
  wcscpy(pattern, folder);
  wcscat(pattern, L"ReportJobs\\*.report");
  for (tries = 0; tries < 100; ++tries) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return 1;
    }
    Sleep(100);
  }
  return 0;
}

int main(void) {
  wchar_t folder[MAX_PATH];
  wchar_t dll[MAX_PATH + 16];
  HMODULE module;
  PFN_QuillmarkGetClassObject getClassObject;
  IQuillmark* reporter = NULL;
  void* same = NULL;
  HRESULT result;

  if (!ExecutableFolder(folder, MAX_PATH)) {
    puts("cannot find the executable's folder");
    return 1;
  }
  wcscpy(dll, folder);
  wcscat(dll, L"Quillmark.dll");
  module = LoadLibraryW(dll);
  if (!module) {
    printf("cannot load Quillmark.dll (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  /* Through a generic function pointer, as the Windows SDK's samples do. */
  getClassObject =
      (PFN_QuillmarkGetClassObject)(void (*)(void))GetProcAddress(module, "DllGetClassObject");
  if (!getClassObject) {
    puts("Quillmark.dll exports no DllGetClassObject");
    FreeLibrary(module);
    return 1;
  }

  result = getClassObject(&CLSID_NULL, &IID_IQuillmark, (void**)&reporter);
  Expect("DllGetClassObject", result, S_OK);
  if (FAILED(result) || !reporter) {
    FreeLibrary(module);
    return 1;
  }

  Expect("QueryInterface(IID_IQuillmark)",
         reporter->lpVtbl->QueryInterface(reporter, &IID_IQuillmark, &same), S_OK);
  if (same != reporter) {
    puts("  QueryInterface returned another pointer");
    ++failures;
  }
  ExpectCount("Release", reporter->lpVtbl->Release(reporter), 1);

  Expect("Stop before Start", reporter->lpVtbl->Stop(reporter), S_FALSE);
  Expect("Start", reporter->lpVtbl->Start(reporter), S_OK);
  Expect("Start again", reporter->lpVtbl->Start(reporter), S_FALSE);
  /* A job file without a path fails; the other codes ignore the path. */
  Expect("Notify(JobFile, NULL)", reporter->lpVtbl->Notify(reporter, QuillmarkNotifyJobFile, NULL),
         E_FAIL);
  Expect("Notify(DispatchNow)",
         reporter->lpVtbl->Notify(reporter, QuillmarkNotifyDispatchNow, NULL), S_OK);
  if (!WorkerWroteAJob(folder)) {
    puts("the worker wrote no job file in ReportJobs");
    ++failures;
  }
  ExpectCount("AddRef", reporter->lpVtbl->AddRef(reporter), 2);
  ExpectCount("Release", reporter->lpVtbl->Release(reporter), 1);
  Expect("Stop", reporter->lpVtbl->Stop(reporter), S_OK);
  ExpectCount("Release", reporter->lpVtbl->Release(reporter), 0);
  FreeLibrary(module);

  printf("%s\n", failures ? "FAILED" : "OK");
  return failures ? 1 : 0;
}
