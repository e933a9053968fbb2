#!/usr/bin/env python3
"""TLS in front of a test program's plain loopback HTTP servers.

A Windows test program under Wine starts this as a Linux process (see
TlsFront.h). It connects back to the program's control port, makes a
certificate authority and server certificates of its own with openssl, and
tells the program the authority (to trust while it runs) and each
certificate's public-key pin. On request it then opens a TLS port with one of
the certificates (or several, taken in turn by the connections) that relays
each connection, once the client has sent something, to one of the program's
plain ports. The program's servers so see
exactly what a client sent over TLS, and nothing when the client gave up
after the handshake. It exits when the program closes the control connection.

Usage: tls-front.py CONTROL-PORT

Lines from the program:  serve CERTIFICATE[,CERTIFICATE...] BACKEND-PORT
Lines to the program:    ca BASE64-DER, pin CERTIFICATE BASE64, ready (once);
                         port N (the answer to each serve)

Certificates: trusted and trusted-2 (localhost, issued by the authority, each
with a key of its own), other-name (other.example, by the authority),
unknown-issuer (localhost, by an authority nobody trusts) and self-signed
(localhost).
"""

import base64
import hashlib
import os
import random
import select
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates(folder):
    def path(name, kind):
        return os.path.join(folder, name + "." + kind)

    def authority(name):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-keyout", path(name, "key"), "-out", path(name, "pem"),
                "-subj", "/CN=Quillmark test authority " + name,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def server(name, dns, issuer):
        with open(path(name, "ext"), "w") as ext:
            ext.write(f"subjectAltName=DNS:{dns}\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name, "key"),
                "-out", path(name, "csr"), "-subj", "/CN=" + dns)
        openssl("x509", "-req", "-days", "2", "-in", path(name, "csr"),
                "-CA", path(issuer, "pem"), "-CAkey", path(issuer, "key"),
                "-set_serial", str(random.getrandbits(62)),
                "-extfile", path(name, "ext"), "-out", path(name, "pem"))

    authority("authority")
    authority("stranger")
    server("trusted", "localhost", "authority")
    server("trusted-2", "localhost", "authority")
    server("other-name", "other.example", "authority")
    server("unknown-issuer", "localhost", "stranger")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", path("self-signed", "key"), "-out", path("self-signed", "pem"),
            "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
            "-addext", "extendedKeyUsage=serverAuth")
    return path


def der_of(pem_path):
    with open(pem_path) as pem:
        return ssl.PEM_cert_to_DER_cert(pem.read())


# base64 of the SHA-256 of the SubjectPublicKeyInfo, which is what a PEM
# "PUBLIC KEY" block holds.
def pin_of(pem_path):
    key = subprocess.run(["openssl", "x509", "-in", pem_path, "-pubkey", "-noout"],
                         check=True, capture_output=True, text=True).stdout
    body = "".join(line for line in key.splitlines() if not line.startswith("-----"))
    return base64.b64encode(hashlib.sha256(base64.b64decode(body)).digest()).decode()


def abort(sock):
    # A zero linger time makes the close a reset.
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


def relay(client, context, backend_port):
    client.settimeout(10)
    try:
        tls = context.wrap_socket(client, server_side=True)
    except (ssl.SSLError, OSError):
        client.close()  # the client refused the certificate, or went
        return
    backend = None
    client_open = True
    try:
        while True:
            waiting = ([tls] if client_open else []) + ([backend] if backend else [])
            if not waiting:
                break
            ready = [tls] if client_open and tls.pending() else []
            if not ready:
                ready, _, _ = select.select(waiting, [], [], 60)
                if not ready:
                    break
            if tls in ready:
                try:
                    data = tls.recv(65536)
                except (ssl.SSLError, OSError):
                    data = b""
                if not data:
                    client_open = False
                    if backend:
                        backend.shutdown(socket.SHUT_WR)
                elif backend is None:
                    backend = socket.create_connection(("127.0.0.1", backend_port))
                    backend.sendall(data)
                else:
                    backend.sendall(data)
            if backend in ready:
                try:
                    data = backend.recv(65536)
                except ConnectionResetError:
                    abort(tls)
                    return
                if not data:
                    try:
                        tls.unwrap()
                    except (ssl.SSLError, OSError):
                        pass
                    break
                if client_open:
                    tls.sendall(data)
    except OSError:
        pass
    finally:
        tls.close()
        if backend:
            backend.close()


class Contexts:
    """The certificates of one port, handed to its connections in turn."""

    def __init__(self, path, certificates):
        self.contexts = []
        for certificate in certificates:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(path(certificate, "pem"), path(certificate, "key"))
            self.contexts.append(context)
        self.taken = 0
        self.lock = threading.Lock()

    def next(self):
        with self.lock:
            context = self.contexts[self.taken % len(self.contexts)]
            self.taken += 1
            return context


def accept_forever(listener, contexts, backend_port):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(client, contexts.next(), backend_port),
                         daemon=True).start()


def serve(path, certificates, backend_port):
    contexts = Contexts(path, certificates)
    listeners = [socket.create_server(("127.0.0.1", 0))]
    port = listeners[0].getsockname()[1]
    # "localhost" may resolve to ::1 first; listen there too where it can.
    try:
        listeners.append(socket.create_server(("::1", port), family=socket.AF_INET6))
    except OSError:
        pass
    for listener in listeners:
        threading.Thread(target=accept_forever, args=(listener, contexts, backend_port),
                         daemon=True).start()
    return port


def main():
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    lines = control.makefile("r", encoding="ascii", newline="\n")

    def say(line):
        control.sendall((line + "\n").encode("ascii"))

    with tempfile.TemporaryDirectory(prefix="quillmark-tls.") as folder:
        path = make_certificates(folder)
        say("ca " + base64.b64encode(der_of(path("authority", "pem"))).decode())
        for name in ("trusted", "trusted-2", "other-name", "unknown-issuer", "self-signed"):
            say(f"pin {name} {pin_of(path(name, 'pem'))}")
        say("ready")
        for line in lines:
            verb, *args = line.split()
            if verb == "serve":
                say(f"port {serve(path, args[0].split(','), int(args[1]))}")
    # The relays are daemon threads: leaving ends them.


if __name__ == "__main__":
    main()
