// TLS as a client outside WinINet: the handshake over a connected socket
// with Schannel, the system's check of the server's certificate, and the pin
// of a certificate's public key.
#pragma once

#include "platform/ScopedHandle.h"
#include "platform/Socket.h"
#include "platform/Status.h"

#include <windows.h>

#include <string>
#include <vector>

namespace quillmark {

// Completes a TLS handshake as the client over `connected`, a non-blocking
// socket, within `timeoutMs`, and checks the server's certificate as WinINet
// does: a chain to a root the system trusts, valid now and for server
// authentication, issued for `serverName`, not revoked. Then closes the
// session: nothing else goes over the connection.
//
// Returns the server's certificate, or the failure: for a certificate the
// system does not accept, the WinINet error WinINet gives it (see
// IsCertificateError); otherwise Schannel's error (SEC_E_...) or Winsock's,
// WSAETIMEDOUT when the time ran out.
Result<ScopedCertContext> TlsHandshake(SOCKET connected, const std::wstring& serverName,
                                       DWORD timeoutMs);

// Whether `error` is a WinINet error about the server's certificate.
bool IsCertificateError(DWORD error);

// The pin of `certificate`'s public key: base64 of the SHA-256 of its
// SubjectPublicKeyInfo.
Result<std::wstring> PublicKeyPin(PCCERT_CONTEXT certificate);

// Succeeds when `certificate`'s key has one of `pins`; kPinMismatchError
// when it has none of them.
Status CheckPublicKeyPin(PCCERT_CONTEXT certificate, const std::vector<std::wstring>& pins);

} // namespace quillmark
