// The measurements of host_bench, each in a host process of its own that
// loads Quillmark.dll from its folder and uses it through its exports.
#pragma once

#include <windows.h>

enum class IdleHost { Reporter, Sleeper };

// CPU time of this host over `measureMs` after `warmupMs`, with a started
// reporter or with a thread that only sleeps once a second.
int MeasureIdleCost(IdleHost host, DWORD warmupMs, DWORD measureMs);

// Start and Stop, each `cycles` times with the worker asleep and with a
// request of the worker held by a loopback server.
int MeasureStartStop(int cycles);

// What loading the DLL and starting a reporter add to this process, after
// `settleMs` of the reporter's passes.
int MeasureMemory(DWORD settleMs);
