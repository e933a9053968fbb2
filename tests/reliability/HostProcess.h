// qmhost.exe runs that a test starts without waiting for them, so that it can
// kill them at any moment or let several share one folder.
#pragma once

#include "platform/ScopedHandle.h"

#include <windows.h>

#include <string>

// A fresh folder `name` beside the test program holding copies of
// Quillmark.dll and qmhost.exe, as a product folder does. Returns it with a
// trailing backslash, or an empty string when the copies fail.
std::wstring MakeHostFolder(const std::wstring& name);

class HostProcess {
public:
  // Starts "qmhost.exe <arguments>" from `folder`, in that folder, with its
  // output going to a file there.
  HostProcess(const std::wstring& folder, const std::wstring& arguments);
  // A host still running is killed; its output file is removed.
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool Started() const { return static_cast<bool>(process_); }

  // Ends the host at once, wherever it is, and waits until it is gone.
  void Kill();

  // Waits up to `ms` for the host to end by itself; returns whether it did.
  bool WaitForExit(DWORD ms);

  // The exit code of an ended host; STILL_ACTIVE while it runs.
  DWORD ExitCode() const;

  // What the host has printed so far.
  std::string Output() const;

  // Whether the host printed that its Notify(JobFile) of `path` succeeded.
  bool AcceptedJobFile(const std::wstring& path) const;

private:
  std::wstring outputPath_;
  quillmark::ScopedKernelHandle process_;
};
