"""Test certificates made with the openssl command: a certificate authority, an untrusted one
that signs nothing, and server certificates signed by the first.

Every key is an ECDSA P-256 key and every certificate is valid for two days.
"""
import pathlib
import subprocess

SERVER_EXTENSIONS = """\
subjectAltName = {names}
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
"""

# The names a server certificate holds unless told: what the tests connect to.
LOOPBACK_NAMES = ("DNS:localhost", "IP:127.0.0.1", "IP:::1")


def _openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)} failed: {result.stderr.strip()}")


def make_authority(folder, name, subject):
    """Makes folder/NAME.pem and NAME.key, a self-signed authority; returns the .pem path."""
    folder = pathlib.Path(folder)
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2",
             "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    return folder / f"{name}.pem"


def make_server_certificate(folder, name, authority="ca", names=LOOPBACK_NAMES):
    """Makes folder/NAME.pem and NAME.key for the subject alternative names given, signed by
    folder/AUTHORITY.pem; returns (certificate, key) as paths."""
    folder = pathlib.Path(folder)
    (folder / f"{name}.ext").write_text(SERVER_EXTENSIONS.format(names=", ".join(names)))
    first = names[0].split(":", 1)[1]
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={first}",
             cwd=folder)
    _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{authority}.pem",
             "-CAkey", f"{authority}.key", "-CAcreateserial", "-days", "2",
             "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=folder)
    return folder / f"{name}.pem", folder / f"{name}.key"


def make_certificates(folder):
    """Makes ca.pem, untrusted_ca.pem, and server.pem with server.key for the loopback names,
    in folder. Returns (ca_file, untrusted_ca_file) as paths."""
    folder = pathlib.Path(folder)
    ca_file = make_authority(folder, "ca", "/CN=sendrix test authority")
    untrusted_ca_file = make_authority(folder, "untrusted_ca", "/CN=sendrix untrusted authority")
    make_server_certificate(folder, "server")
    return ca_file, untrusted_ca_file
