#include "platform/TlsHandshake.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

namespace quillmark {

namespace {

constexpr unsigned long kRequirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                        ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                        ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

class Credentials {
public:
  Credentials() {
    SCHANNEL_CRED schannel{};
    schannel.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked after the handshake with the system's chain
    // engine and SSL policy, alike on Windows and on Wine, whose Schannel
    // checks nothing.
    schannel.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    status_ =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &schannel, nullptr, nullptr, &handle_, nullptr);
  }
  ~Credentials() {
    if (status_ == SEC_E_OK)
      FreeCredentialsHandle(&handle_);
  }
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;

  SECURITY_STATUS status() const { return status_; }
  CredHandle* get() { return &handle_; }

private:
  CredHandle handle_{};
  SECURITY_STATUS status_;
};

class SecurityContext {
public:
  SecurityContext() = default;
  ~SecurityContext() {
    if (valid_)
      DeleteSecurityContext(&handle_);
  }
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;

  // Null until the first call has made the context.
  CtxtHandle* get() { return valid_ ? &handle_ : nullptr; }
  // Where the first call makes it; Adopt once it has.
  CtxtHandle* target() { return &handle_; }
  void Adopt() { valid_ = true; }

private:
  CtxtHandle handle_{};
  bool valid_ = false;
};

// A token Schannel allocated.
class ContextBuffer {
public:
  explicit ContextBuffer(void* buffer) : buffer_(buffer) {}
  ~ContextBuffer() {
    if (buffer_)
      FreeContextBuffer(buffer_);
  }
  ContextBuffer(const ContextBuffer&) = delete;
  ContextBuffer& operator=(const ContextBuffer&) = delete;

private:
  void* buffer_;
};

// Waits until `s` can be read (or written) or the deadline passes: 0, or the
// Winsock error, WSAETIMEDOUT when the time ran out.
int WaitFor(SOCKET s, bool forWriting, const Deadline& deadline) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  const DWORD ms = deadline.RemainingMs();
  timeval timeout{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
  const int ready = forWriting ? select(0, nullptr, &set, nullptr, &timeout)
                               : select(0, &set, nullptr, nullptr, &timeout);
  if (ready == SOCKET_ERROR)
    return WSAGetLastError();
  return ready == 0 ? WSAETIMEDOUT : 0;
}

int SendAll(SOCKET s, const void* data, unsigned long size, const Deadline& deadline) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const int sent = send(s, next, static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR) {
      if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK)
        return error;
      if (const int error = WaitFor(s, true, deadline))
        return error;
      continue;
    }
    next += sent;
    size -= static_cast<unsigned long>(sent);
  }
  return 0;
}

// Appends what arrives next; a connection closed before the handshake ended
// is a reset one.
int ReceiveMore(SOCKET s, std::vector<char>& received, const Deadline& deadline) {
  char chunk[16384];
  for (;;) {
    const int got = recv(s, chunk, sizeof(chunk), 0);
    if (got > 0) {
      received.insert(received.end(), chunk, chunk + got);
      return 0;
    }
    if (got == 0)
      return WSAECONNRESET;
    if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK)
      return error;
    if (const int error = WaitFor(s, false, deadline))
      return error;
  }
}

// The server's certificate chain, with the intermediate certificates the
// server sent, for server authentication.
Result<ScopedCertChain> ChainOf(PCCERT_CONTEXT certificate, DWORD flags) {
  char serverAuthentication[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuthentication};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof(chainPara);
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara,
                               flags, nullptr, &chain))
    return Status::LastError();
  return ScopedCertChain(chain);
}

// The WinINet error for what was found wrong with a chain, so that a check
// outside WinINet names a certificate as the component's requests do.
DWORD WinInetErrorOfChain(DWORD trustErrors) {
  if (trustErrors & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT))
    return ERROR_INTERNET_INVALID_CA;
  if (trustErrors & CERT_TRUST_IS_REVOKED)
    return ERROR_INTERNET_SEC_CERT_REVOKED;
  if (trustErrors & CERT_TRUST_IS_NOT_TIME_VALID)
    return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
  return trustErrors == CERT_TRUST_NO_ERROR ? ERROR_SUCCESS : ERROR_INTERNET_SEC_INVALID_CERT;
}

DWORD WinInetErrorOfPolicy(DWORD policyError) {
  switch (static_cast<HRESULT>(policyError)) {
  case S_OK:
    return ERROR_SUCCESS;
  case CERT_E_UNTRUSTEDROOT:
  case CERT_E_CHAINING:
  case CERT_E_UNTRUSTEDCA:
    return ERROR_INTERNET_INVALID_CA;
  case CERT_E_CN_NO_MATCH:
    return ERROR_INTERNET_SEC_CERT_CN_INVALID;
  case CERT_E_EXPIRED:
    return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
  default:
    return ERROR_INTERNET_SEC_INVALID_CERT;
  }
}

Status CheckCertificate(PCCERT_CONTEXT certificate, const std::wstring& serverName) {
  // The chain's own findings first: Wine's SSL policy passes a chain that
  // ends short of any root.
  const Result<ScopedCertChain> chain = ChainOf(certificate, 0);
  if (!chain)
    return chain.status();
  if (const DWORD error = WinInetErrorOfChain((*chain).get()->TrustStatus.dwErrorStatus))
    return Status(error);

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = const_cast<wchar_t*>(serverName.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS found{};
  found.cbSize = sizeof(found);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, (*chain).get(), &policy, &found))
    return Status::LastError();
  if (const DWORD error = WinInetErrorOfPolicy(found.dwError))
    return Status(error);

  // Revoked is refused. A revocation that cannot be checked (no list named,
  // or none reachable) is not held against the server here: that is the
  // network's state, not the certificate's, and Wine finds it for every
  // certificate without a distribution point.
  const Result<ScopedCertChain> checked =
      ChainOf(certificate, CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT);
  if (!checked)
    return checked.status();
  if ((*checked).get()->TrustStatus.dwErrorStatus & CERT_TRUST_IS_REVOKED)
    return Status(ERROR_INTERNET_SEC_CERT_REVOKED);
  return Status();
}

// Sends the close notification, if Schannel makes one; the connection
// closes either way.
void CloseSession(Credentials& credentials, SecurityContext& context, std::wstring& target,
                  SOCKET s, const Deadline& deadline) {
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer control{sizeof(type), SECBUFFER_TOKEN, &type};
  SecBufferDesc controls{SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(context.get(), &controls) != SEC_E_OK)
    return;
  SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
  unsigned long attributes = 0;
  const SECURITY_STATUS status =
      InitializeSecurityContextW(credentials.get(), context.get(), target.data(), kRequirements, 0,
                                 0, nullptr, 0, nullptr, &outputs, &attributes, nullptr);
  const ContextBuffer token(output.pvBuffer);
  if (!FAILED(status) && output.pvBuffer && output.cbBuffer > 0)
    SendAll(s, output.pvBuffer, output.cbBuffer, deadline);
}

} // namespace

Result<ScopedCertContext> TlsHandshake(SOCKET connected, const std::wstring& serverName,
                                       DWORD timeoutMs) {
  const Deadline deadline(timeoutMs);
  Credentials credentials;
  if (credentials.status() != SEC_E_OK)
    return Status(static_cast<DWORD>(credentials.status()));
  SecurityContext context;
  std::wstring target = serverName; // the call takes the name as writable
  std::vector<char> received;       // what the server sent that is not taken yet
  for (bool first = true;; first = false) {
    SecBuffer input[2] = {
        {static_cast<unsigned long>(received.size()), SECBUFFER_TOKEN, received.data()},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
    SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
    unsigned long attributes = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(
        credentials.get(), context.get(), target.data(), kRequirements, 0, 0,
        first ? nullptr : &inputs, 0, first ? context.target() : nullptr, &outputs, &attributes,
        nullptr);
    const ContextBuffer token(output.pvBuffer);
    if (first && !FAILED(status))
      context.Adopt();
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (const int error = ReceiveMore(connected, received, deadline))
        return Status(static_cast<DWORD>(error));
      continue;
    }
    // A token goes out even with a failure: it may carry the alert.
    if (output.pvBuffer && output.cbBuffer > 0)
      if (const int error = SendAll(connected, output.pvBuffer, output.cbBuffer, deadline))
        return Status(static_cast<DWORD>(error));
    // A server that asks for a client certificate gets none; WinINet names
    // that so.
    if (status == SEC_I_INCOMPLETE_CREDENTIALS)
      return Status(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
      return Status(static_cast<DWORD>(status));
    if (!first && input[1].BufferType == SECBUFFER_EXTRA)
      received.erase(received.begin(), received.end() - input[1].cbBuffer);
    else
      received.clear();
    if (status == SEC_E_OK)
      break;
    if (received.empty())
      if (const int error = ReceiveMore(connected, received, deadline))
        return Status(static_cast<DWORD>(error));
  }

  PCCERT_CONTEXT remote = nullptr;
  const SECURITY_STATUS queried =
      QueryContextAttributesW(context.get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
  ScopedCertContext certificate(remote);
  const Status checked = queried != SEC_E_OK ? Status(static_cast<DWORD>(queried))
                         : !certificate      ? Status(ERROR_INTERNET_SEC_INVALID_CERT)
                                             : CheckCertificate(certificate.get(), serverName);
  CloseSession(credentials, context, target, connected, deadline);
  if (!checked.ok())
    return checked;
  return certificate;
}

bool IsCertificateError(DWORD error) {
  switch (error) {
  case ERROR_INTERNET_INVALID_CA:
  case ERROR_INTERNET_SEC_CERT_CN_INVALID:
  case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
  case ERROR_INTERNET_SEC_CERT_REVOKED:
  case ERROR_INTERNET_SEC_CERT_REV_FAILED:
  case ERROR_INTERNET_SEC_CERT_NO_REV:
  case ERROR_INTERNET_SEC_CERT_ERRORS:
  case ERROR_INTERNET_SEC_INVALID_CERT:
    return true;
  default:
    return false;
  }
}

Result<std::wstring> PublicKeyPin(PCCERT_CONTEXT certificate) {
  CERT_PUBLIC_KEY_INFO* key = &certificate->pCertInfo->SubjectPublicKeyInfo;
  DWORD size = 0;
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, nullptr, &size))
    return Status::LastError();
  std::vector<BYTE> encoded(size);
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, encoded.data(), &size))
    return Status::LastError();
  BYTE hash[32];
  DWORD hashSize = sizeof(hash);
  if (!CryptHashCertificate2(L"SHA256", 0, nullptr, encoded.data(), size, hash, &hashSize))
    return Status::LastError();
  constexpr DWORD kBase64 = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD length = 0;
  if (!CryptBinaryToStringW(hash, hashSize, kBase64, nullptr, &length))
    return Status::LastError();
  std::wstring pin(length, L'\0');
  if (!CryptBinaryToStringW(hash, hashSize, kBase64, pin.data(), &length))
    return Status::LastError();
  pin.resize(length);
  return pin;
}

Status CheckPublicKeyPin(PCCERT_CONTEXT certificate, const std::vector<std::wstring>& pins) {
  const Result<std::wstring> pin = PublicKeyPin(certificate);
  if (!pin)
    return pin.status();
  return std::ranges::find(pins, *pin) != pins.end() ? Status() : Status(kPinMismatchError);
}

} // namespace quillmark
