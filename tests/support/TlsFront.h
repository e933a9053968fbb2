// TLS in front of the test's loopback HTTP servers: tests/support/tls-front.py,
// run beside the test program as a Linux process, with a certificate
// authority of its own that the current user's root store holds while the
// program runs. Each TLS port relays to a LoopbackHttpServer, which so
// records exactly what the client sent over TLS.
#pragma once

#include "platform/ModulePaths.h"
#include "platform/ScopedHandle.h"
#include "support/LoopbackHttpServer.h"

#include <windows.h>

#include <wincrypt.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_tls {

// The server certificates the front has: for localhost unless named.
enum class Certificate {
  Trusted,       // issued by the front's authority, which the root store holds
  Trusted2,      // the same, with a key of its own
  OtherName,     // issued by that authority for other.example
  UnknownIssuer, // issued by an authority nobody trusts
  SelfSigned,
};

class TlsFront {
public:
  // The front of this process, started at its first use. Wine's chain engine
  // reads the root store once per process, at its first certificate check:
  // every TLS test must get the front before it connects, and the authority
  // stays trusted until the program ends.
  static TlsFront& Get() {
    static TlsFront front;
    return front;
  }

  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  ~TlsFront() {
    // Out of the root store again; the helper ends when the control
    // connection closes.
    const quillmark::ScopedCertStore root(OpenRootStore());
    const quillmark::ScopedCertContext authority(CertCreateCertificateContext(
        X509_ASN_ENCODING, authority_.data(), static_cast<DWORD>(authority_.size())));
    if (!root || !authority)
      return;
    if (PCCERT_CONTEXT found = CertFindCertificateInStore(
            root.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, authority.get(), nullptr))
      CertDeleteCertificateFromStore(found); // frees `found`
  }

  // A port on localhost where TLS with `certificate` leads to `backendPort`
  // on 127.0.0.1. Its relay connects to the backend once the client has sent
  // something, so a client that gives up after the handshake reaches nothing.
  unsigned short Serve(Certificate certificate, unsigned short backendPort) {
    return Serve(std::vector<Certificate>{certificate}, backendPort);
  }

  // The same with several certificates, each connection taking the next.
  unsigned short Serve(const std::vector<Certificate>& inTurn, unsigned short backendPort) {
    std::string names;
    for (const Certificate certificate : inTurn)
      names += (names.empty() ? "" : ",") + NameOf(certificate);
    Say("serve " + names + " " + std::to_string(backendPort));
    const std::string answer = ReadLine(10000);
    if (answer.rfind("port ", 0) != 0)
      throw std::runtime_error("tls-front does not serve: " + answer);
    return static_cast<unsigned short>(std::stoul(answer.substr(5)));
  }

  // The pin of the certificate's public key (base64 of the SHA-256 of its
  // SubjectPublicKeyInfo) as openssl computes it.
  std::wstring Pin(Certificate certificate) const {
    const std::string& pin = pins_.at(NameOf(certificate));
    return std::wstring(pin.begin(), pin.end());
  }

private:
  TlsFront() : listener_(testing_http::ListenOnLoopback(0)) {
    Start(testing_http::PortOf(listener_));
    if (!testing_http::Readable(listener_.get(), 20000))
      throw std::runtime_error("tls-front does not call back");
    control_ = testing_http::Socket(
        testing_http::Winsock::Get().accept(listener_.get(), nullptr, nullptr));
    for (std::string line; (line = ReadLine(60000)) != "ready";) {
      const size_t space = line.find(' ');
      const std::string verb = line.substr(0, space);
      if (verb == "ca")
        authority_ = Decode(line.substr(space + 1));
      else if (verb == "pin")
        pins_[line.substr(space + 1, line.find(' ', space + 1) - space - 1)] =
            line.substr(line.rfind(' ') + 1);
      else
        throw std::runtime_error("tls-front says: " + line);
    }
    Trust();
  }

  static std::string NameOf(Certificate certificate) {
    switch (certificate) {
    case Certificate::Trusted:
      return "trusted";
    case Certificate::Trusted2:
      return "trusted-2";
    case Certificate::OtherName:
      return "other-name";
    case Certificate::UnknownIssuer:
      return "unknown-issuer";
    case Certificate::SelfSigned:
      return "self-signed";
    }
    return {};
  }

  // The current user's root store in the registry alone: in the system store,
  // which also shows the machine's roots, Wine takes a deletion without
  // carrying it out.
  static HCERTSTORE OpenRootStore() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                         L"Root");
  }

  // Wine writes the store to the registry when it is closed, and only then
  // does its chain engine see the authority.
  void Trust() const {
    const quillmark::ScopedCertStore root(OpenRootStore());
    if (!root || !CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, authority_.data(),
                                                   static_cast<DWORD>(authority_.size()),
                                                   CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      throw std::runtime_error("the test authority cannot be added to the root store: error " +
                               std::to_string(GetLastError()));
  }

  // Runs the helper as a Linux process: Wine starts a program that is not a
  // Windows one with fork and exec.
  static void Start(unsigned short controlPort) {
    const auto toUnix = reinterpret_cast<char*(CDECL*)(LPCWSTR)>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const auto toDos = reinterpret_cast<WCHAR*(CDECL*)(LPCSTR)>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toUnix || !toDos)
      throw std::runtime_error("not running under Wine");
    char* script = toUnix((quillmark::GetModuleDirectory() + L"tls-front.py").c_str());
    WCHAR* python = toDos("/usr/bin/python3");
    if (!script || !python)
      throw std::runtime_error("no path for tls-front.py or /usr/bin/python3");
    std::wstring commandLine = L"python3 -u \"";
    for (const char* c = script; *c; ++c)
      commandLine += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    commandLine += L"\" " + std::to_wstring(controlPort);
    HeapFree(GetProcessHeap(), 0, script);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(python, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    HeapFree(GetProcessHeap(), 0, python);
    if (!started)
      throw std::runtime_error("python3 does not start: error " + std::to_string(GetLastError()));
    // Nothing to wait on: Wine's handles of a Linux process do not signal.
    const quillmark::ScopedKernelHandle processHandle(process.hProcess);
    const quillmark::ScopedKernelHandle threadHandle(process.hThread);
  }

  void Say(const std::string& line) const {
    const std::string text = line + "\n";
    testing_http::Winsock::Get().send(control_.get(), text.data(), static_cast<int>(text.size()),
                                      0);
  }

  std::string ReadLine(long timeoutMs) {
    for (size_t end; (end = pending_.find('\n')) == std::string::npos;) {
      char chunk[4096];
      if (!testing_http::Readable(control_.get(), timeoutMs))
        throw std::runtime_error("tls-front does not answer");
      const int got = testing_http::Winsock::Get().recv(control_.get(), chunk, sizeof(chunk), 0);
      if (got <= 0)
        throw std::runtime_error("tls-front has ended");
      pending_.append(chunk, got);
    }
    const size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }

  static std::vector<BYTE> Decode(const std::string& base64) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()),
                              CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
      throw std::runtime_error("tls-front sent no base64");
    std::vector<BYTE> bytes(size);
    CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                         bytes.data(), &size, nullptr, nullptr);
    return bytes;
  }

  testing_http::Socket listener_;
  testing_http::Socket control_;
  std::string pending_;
  std::vector<BYTE> authority_;
  std::map<std::string, std::string> pins_;
};

} // namespace testing_tls
