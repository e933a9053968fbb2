// How tests talk to the test sibling components: through environment
// variables, which the components read at every call, so a test can change
// an answer between calls and a process it starts inherits them.
#pragma once

// Where each component appends one line per call it receives (UTF-8): the
// call's name, its arguments and, after "->", what it returned.
inline constexpr wchar_t kBrantleLogVariable[] = L"BRANTLE_LOG";
inline constexpr wchar_t kCorvaneLogVariable[] = L"CORVANE_LOG";

// Brantle: the result of an uploader call, a decimal number (default 0); the
// name is this prefix followed by the call's name, as in
// BRANTLE_RESULT_StartUpload.
inline constexpr wchar_t kBrantleResultPrefix[] = L"BRANTLE_RESULT_";
// Brantle: when set, DllGetClassObject hands out no uploader.
inline constexpr wchar_t kBrantleNoUploaderVariable[] = L"BRANTLE_NO_UPLOADER";
// Brantle: AddFile copies the file it is given to this path.
inline constexpr wchar_t kBrantleCopyVariable[] = L"BRANTLE_COPY";
// Brantle: the name of a manual-reset event that StartUpload waits for (30 s
// at most) after it records "StartUpload waits", as an upload stuck on a
// slow network would.
inline constexpr wchar_t kBrantleHoldVariable[] = L"BRANTLE_HOLD";
// Brantle records "Overlap <call>" when a call begins while another thread is
// still inside the uploader.

// Corvane: the results of CreateCorvaneComponent2 and Initialize, decimal
// numbers (default 0).
inline constexpr wchar_t kCorvaneCreateResultVariable[] = L"CORVANE_RESULT_Create";
inline constexpr wchar_t kCorvaneInitializeResultVariable[] = L"CORVANE_RESULT_Initialize";
// Corvane: "0" makes Search find nothing.
inline constexpr wchar_t kCorvaneFoundVariable[] = L"CORVANE_FOUND";
// Corvane: when set, GetResult returns no result object.
inline constexpr wchar_t kCorvaneNoResultVariable[] = L"CORVANE_NO_RESULT";
// Corvane: the product name GetName returns, in the ANSI code page; when not
// set, GetName returns null.
inline constexpr wchar_t kCorvaneNameVariable[] = L"CORVANE_NAME";
