#include "SecurityCenter.h"

#include <oleauto.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <array>
#include <memory>

namespace {

using Microsoft::WRL::ComPtr;

// Windows Vista and later keep the products here; older systems only in the
// second namespace.
constexpr std::array kNamespaces = {L"root\\SecurityCenter2", L"root\\SecurityCenter"};
constexpr wchar_t kQuery[] = L"SELECT displayName FROM AntiVirusProduct";
// A stalled WMI service ends the search instead of holding the caller.
constexpr long kNextTimeoutMs = 10000;

struct BstrFree {
  void operator()(BSTR text) const { SysFreeString(text); }
};
using ScopedBstr = std::unique_ptr<OLECHAR, BstrFree>;

class ScopedVariant {
public:
  ScopedVariant() { VariantInit(&value_); }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* get() { return &value_; }
  const VARIANT& value() const { return value_; }

private:
  VARIANT value_;
};

HRESULT Connect(IWbemLocator* locator, const wchar_t* name, ComPtr<IWbemServices>& services) {
  const ScopedBstr path(SysAllocString(name));
  if (!path)
    return E_OUTOFMEMORY;
  // The wait flag bounds the connection time when the WMI service does not
  // answer.
  HRESULT status =
      locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT,
                             nullptr, nullptr, services.ReleaseAndGetAddressOf());
  if (FAILED(status))
    return status;
  // The process-wide security settings belong to the host, so the calls on
  // this proxy get the impersonation WMI needs on their own.
  status =
      CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(status))
    services.Reset();
  return status;
}

AntivirusProducts Query(IWbemServices* services) {
  AntivirusProducts products;
  const ScopedBstr language(SysAllocString(L"WQL"));
  const ScopedBstr query(SysAllocString(kQuery));
  if (!language || !query)
    return {E_OUTOFMEMORY, {}};
  ComPtr<IEnumWbemClassObject> objects;
  products.status =
      services->ExecQuery(language.get(), query.get(),
                          WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &objects);
  if (FAILED(products.status))
    return products;

  for (;;) {
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    const HRESULT next = objects->Next(kNextTimeoutMs, 1, &object, &returned);
    if (next != WBEM_S_NO_ERROR || returned != 1) {
      if (FAILED(next))
        products.status = next;
      break;
    }
    ScopedVariant name;
    if (SUCCEEDED(object->Get(L"displayName", 0, name.get(), nullptr, nullptr)) &&
        name.value().vt == VT_BSTR && name.value().bstrVal && *name.value().bstrVal)
      products.names.emplace_back(name.value().bstrVal, SysStringLen(name.value().bstrVal));
  }
  return products;
}

} // namespace

AntivirusProducts FindAntivirusProducts() {
  ComPtr<IWbemLocator> locator;
  HRESULT status =
      CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&locator));
  if (FAILED(status))
    return {status, {}};
  for (const wchar_t* name : kNamespaces) {
    ComPtr<IWbemServices> services;
    status = Connect(locator.Get(), name, services);
    if (SUCCEEDED(status))
      return Query(services.Get());
  }
  return {status, {}};
}
