/*
 * Quillmark usage reporter: the interface a host module uses, from C or C++.
 *
 * Load Quillmark.dll, call its export DllGetClassObject with IID_IQuillmark to
 * obtain a reporter, Start it, Notify it of events, then Stop and Release it.
 * docs/integration.md shows a complete host.
 *
 * Threads. Every IQuillmark method may be called from any thread of the host,
 * and from several at once: Start and Stop of one reporter wait for each other,
 * and Notify, AddRef and Release run alongside them. The one exception is the
 * final Release, which frees the reporter: no other call on it may be running
 * or follow. Start creates one worker thread per started reporter, and that
 * thread does everything else: it decides which reports are due, writes them
 * as job files and delivers them. Call nothing from DllMain.
 *
 * Lifetime. Stop cancels the worker and returns at once; it never waits for
 * the worker, which finishes the request or the call into Brantle.dll it may
 * be in and then ends without doing anything more. The worker holds its own
 * reference on Quillmark.dll, so the host may Release the reporter and call
 * FreeLibrary right after Stop: the module stays loaded until the worker has
 * ended. Release the reporter last; releasing a started reporter stops it.
 *
 * Files. The host executable's folder is the component's module directory;
 * the first Start (or job-file or uninstall Notify) of the process fixes it
 * and creates the job directory "ReportJobs" in it. Every report that is due
 * is a job file there, "<stamp>#<kind>.report" while pending and
 * "<stamp>#<kind>.completed" once delivered (later starts delete old ones),
 * written under a ".partial" draft name first. The job directory also holds
 * the state files "itemsReportedYet" (scan findings already reported) and
 * "userProfileSave" (the machine profile last reported). The component reads "RecordConfig.ini" and
 * "ScanResult.xml" in the module directory and marks reported installs in "RecordConfig.ini". Start
 * reads the machine identifier from the registry value "tuvid" of the key
 * HKEY_CLASSES_ROOT\CLSID\{652E6FFB-82AD-4d68-A98C-7A1D0C19D0F0} \Implemented
 * Categories\{60A69D2A-8EC7-4b19-B233-156FD69652F1} and stores a new one there when it is missing
 * or not a GUID. The product's installer creates that key; the component never does, and without it
 * every Start makes a new identifier.
 *
 * Results. No method lets an exception reach the host. Where a method below
 * names its results, any other failure comes back as E_OUTOFMEMORY when memory
 * ran out, else E_FAIL.
 */
#ifndef QUILLMARK_H
#define QUILLMARK_H

#include <windows.h>

#include <unknwn.h>

/* {1A2B57D3-1062-4166-B0E1-B2CD357F51F7}. Compare with IsEqualIID, not by
 * address: each source file that includes this header has its own copy. */
static const IID IID_IQuillmark = {
    0x1a2b57d3, 0x1062, 0x4166, {0xb0, 0xe1, 0xb2, 0xcd, 0x35, 0x7f, 0x51, 0xf7}};

/*
 * The methods, in vtable order after IUnknown's QueryInterface, AddRef and
 * Release. QueryInterface answers IID_IQuillmark only (E_NOTIMPL otherwise).
 *
 * Start: fixes the directories, reads or creates the machine identifier and
 *   starts the worker. S_OK when the worker was started, S_FALSE when it
 *   already runs, E_FAIL when the worker could not be created. May be called
 *   again after Stop.
 * Stop: S_OK when a running worker was ended, S_FALSE when none ran. Needs no
 *   memory and never waits for the worker. Job files stay and are delivered
 *   after the next Start, in this process or another.
 * Notify: tells the reporter of an event (the codes below); works whether or
 *   not the reporter is started. `path` is read by the job-file code only and
 *   may be NULL otherwise. S_OK, or E_FAIL when a job file could not be
 *   copied. A code not listed below is accepted and ignored (S_OK).
 */
#ifdef __cplusplus

/* The event codes of IQuillmark::Notify. */
enum class NotifyKind : LONG {
  /* Copy the file named by the path into the job directory as a job file of
   * the kind its name without extension says ("Scan.xml": a Scan job), and
   * list the job directory on the next pass. */
  JobFile = 0,
  /* Queue an uninstall report, start the stand-alone uninstall reporter
   * ("rundll32 Quillmark.dll,ReportOnUninstall") and deliver without pausing
   * between passes. */
  ProductUninstall = 1,
  /* Rebuild the job queue from the job directory on the next pass. */
  DispatchNow = 2,
};

/* The interface names its IID, so that __uuidof(IQuillmark) and IID_PPV_ARGS
 * work: with __declspec(uuid) where the compiler is MSVC's or speaks its
 * dialect, and with mingw-w64's own declaration for GCC and clang. */
#if defined(_MSC_VER)
struct __declspec(uuid("1A2B57D3-1062-4166-B0E1-B2CD357F51F7")) IQuillmark;
#endif

struct IQuillmark : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Start() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Notify(NotifyKind kind, LPCWSTR path) = 0;
};

#if !defined(_MSC_VER) && defined(__CRT_UUID_DECL)
__CRT_UUID_DECL(IQuillmark, 0x1a2b57d3, 0x1062, 0x4166, 0xb0, 0xe1, 0xb2, 0xcd, 0x35, 0x7f, 0x51,
                0xf7)
#endif

#else

/* The event codes of Notify, with the meanings of C++'s NotifyKind. */
enum QuillmarkNotifyKind {
  QuillmarkNotifyJobFile = 0,
  QuillmarkNotifyProductUninstall = 1,
  QuillmarkNotifyDispatchNow = 2
};

typedef struct IQuillmark IQuillmark;

/* The same layout as the C++ interface's vtable. Notify's `kind` is one of
 * enum QuillmarkNotifyKind, passed as a LONG like C++'s NotifyKind. */
typedef struct IQuillmarkVtbl {
  BEGIN_INTERFACE
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IQuillmark* This, REFIID riid, void** ppvObject);
  ULONG(STDMETHODCALLTYPE* AddRef)(IQuillmark* This);
  ULONG(STDMETHODCALLTYPE* Release)(IQuillmark* This);
  HRESULT(STDMETHODCALLTYPE* Start)(IQuillmark* This);
  HRESULT(STDMETHODCALLTYPE* Stop)(IQuillmark* This);
  HRESULT(STDMETHODCALLTYPE* Notify)(IQuillmark* This, LONG kind, LPCWSTR path);
  END_INTERFACE
} IQuillmarkVtbl;

struct IQuillmark {
  CONST_VTBL struct IQuillmarkVtbl* lpVtbl;
};

#ifdef COBJMACROS
#define IQuillmark_QueryInterface(This, riid, ppvObject)                                           \
  ((This)->lpVtbl->QueryInterface(This, riid, ppvObject))
#define IQuillmark_AddRef(This) ((This)->lpVtbl->AddRef(This))
#define IQuillmark_Release(This) ((This)->lpVtbl->Release(This))
#define IQuillmark_Start(This) ((This)->lpVtbl->Start(This))
#define IQuillmark_Stop(This) ((This)->lpVtbl->Stop(This))
#define IQuillmark_Notify(This, kind, path) ((This)->lpVtbl->Notify(This, kind, path))
#endif

#endif

/* Exported by Quillmark.dll as "DllGetClassObject". The class identifier is
 * ignored; `riid` must be IID_IQuillmark (else E_NOTIMPL), and the reporter is
 * returned directly, with one reference owned by the caller. E_INVALIDARG when
 * `ppv` is NULL. */
typedef HRESULT(STDAPICALLTYPE* PFN_QuillmarkGetClassObject)(REFCLSID rclsid, REFIID riid,
                                                             LPVOID* ppv);

#endif
