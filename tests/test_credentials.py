"""Encrypted credentials end to end: /credentials tokens made here, independently of sendrix
(Python's hashlib for the key, the openssl command for Triple DES), log in over HTTP and FTP;
the token edge cases, the pass phrase setting, junk tokens, and the token maker sendrix-token.
No output of either program may show a password or a pass phrase."""
import base64
import hashlib
import os
import pathlib
import random
import re
import shutil
import subprocess

import pytest

from conftest import BANNER, FTP_PASSWORD, FTP_USER, REPO
from recording_server import http_summary
from recording_server import recording_server  # noqa: F401  (the fixture)
from test_invocation import USAGE

BUILT_IN_PHRASE = b"Harbor Lantern Quilt Meadow Sequence"
OTHER_PHRASE = b"our own phrase, kept private"
IV = "3A91C4075EB2681D"
PASSWORD = "Tr0ub4dor&3"
TEXT_LIMIT = 2045  # login and password bytes together, so the ciphertext stays within 2048
CONTENT = b"quarterly figures\n"
AUTHENTICATION = b"Authentication enabled.\n"
# Texts no output may contain.
SECRETS = [PASSWORD.encode(), BUILT_IN_PHRASE, OTHER_PHRASE, b"gr\xc3\xbc\xc3\x9fe"]


@pytest.fixture(scope="module")
def openssl():
    found = shutil.which("openssl")
    if not found:
        pytest.fail("the openssl command is not installed: apt-get install openssl")
    return found


@pytest.fixture(scope="module")
def token_maker():
    binary = pathlib.Path(os.environ.get("SENDRIX_TOKEN_BIN", ""))
    if not (binary.is_file() and os.access(binary, os.X_OK)):
        pytest.fail(f"sendrix-token not found at '{binary}': point SENDRIX_TOKEN_BIN at it")
    return binary


@pytest.fixture(autouse=True)
def built_in_pass_phrase(monkeypatch):
    """Every run starts without SENDRIX_PASSPHRASE; tests that need it set it themselves."""
    monkeypatch.delenv("SENDRIX_PASSPHRASE", raising=False)


def credentials_key(phrase):
    """H = SHA-1(phrase); the key is SHA-1 of 0x36-padding XOR H, then of 0x5C-padding XOR H."""
    digest = hashlib.sha1(phrase).digest() + bytes(44)
    inner = bytes(b ^ 0x36 for b in digest)
    outer = bytes(b ^ 0x5C for b in digest)
    return (hashlib.sha1(inner).digest() + hashlib.sha1(outer).digest())[:24]


def triple_des(openssl, data, phrase=BUILT_IN_PHRASE, decrypt=False, iv=IV):
    command = [openssl, "enc", "-des-ede3-cbc", "-K", credentials_key(phrase).hex(), "-iv", iv]
    if decrypt:
        command.append("-d")
    result = subprocess.run(command, input=data, capture_output=True)
    assert result.returncode == 0, result.stderr
    return result.stdout


def plaintext(login, password):
    return login.encode() + b"\0" + password.encode() + b"\0"


def make_token(openssl, login, password, phrase=BUILT_IN_PHRASE):
    return base64.b64encode(triple_des(openssl, plaintext(login, password), phrase)).decode()


def basic(login, password):
    return "Basic " + base64.b64encode(f"{login}:{password}".encode()).decode()


def assert_nothing_secret(*outputs):
    for output in outputs:
        for secret in SECRETS:
            assert secret not in output, (secret, output)


def upload(sendrix, server, tmp_path, *args, env=None):
    """Uploads one file with the given arguments; returns the run and the Authorization header
    the server received (None when it received no request or no header)."""
    server.clear()
    (tmp_path / "report.txt").write_bytes(CONTENT)
    result = sendrix.run("report.txt", server.url("/in/"), *args, cwd=tmp_path, env=env)
    assert_nothing_secret(result.stdout, result.stderr)
    requests = server.requests()
    return result, requests[-1]["headers"].get("authorization") if requests else None


def assert_uploaded(result, server, login):
    """A run that went through, with or without a login."""
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.startswith(http_summary(server.port, login=login))


@pytest.mark.parametrize(
    "arguments, login, password",
    [
        # arguments after the URL ({token}: the token for "user" and PASSWORD), login, password
        (["/credentials:{token}"], "user", PASSWORD),
        (["/credentials:{unpadded}"], "user", PASSWORD),
        (["/credentials:{split}"], "user", PASSWORD),
        (["--credentials={token}"], "user", PASSWORD),
        (["/CRED:{token}", "/move:no"], "user", PASSWORD),
        # A plain element 4 after the token replaces its password; a token replaces the
        # positional texts before it.
        (["/credentials:{token}", "plain-pw"], "user", "plain-pw"),
        (["plain", "/credentials:{token}"], "user", PASSWORD),
        (["plain", "plain-pw", "/credentials:{token}"], "user", PASSWORD),
        # Two switches are decrypted one after the other: the later one that succeeds decides.
        (["/credentials:{token}", "/credentials:{other}"], "other", "pw2"),
        (["/credentials:{other}", "/credentials:{token}"], "user", PASSWORD),
        (["/credentials:{token}", "/credentials:QUJD"], "user", PASSWORD),
        (["/credentials:{utf8}"], "jos\u00e9", "gr\u00fc\u00dfe \u20ac"),
    ],
    ids=["padded", "no-padding", "blanks-and-line-breaks", "long-form", "abbreviated",
         "plain-password-after", "plain-login-before", "plain-texts-before", "two-tokens",
         "two-tokens-reversed", "junk-after", "utf8"],
)
def test_token_logs_in_over_http(sendrix, recording_server, openssl, tmp_path, arguments, login,
                                 password):
    token = make_token(openssl, "user", PASSWORD)
    tokens = {
        "token": token,
        "unpadded": token.rstrip("="),
        "split": " " + token[:5] + "\n" + token[5:9] + " \t" + token[9:] + "\r\n",
        "other": make_token(openssl, "other", "pw2"),
        "utf8": make_token(openssl, "jos\u00e9", "gr\u00fc\u00dfe \u20ac"),
    }
    arguments = [argument.format(**tokens) for argument in arguments]

    result, authorization = upload(sendrix, recording_server, tmp_path, *arguments)

    assert_uploaded(result, recording_server, login=True)
    assert authorization == basic(login, password), arguments


def test_token_logs_in_over_ftp(sendrix, ftp_server, openssl, tmp_path):
    (tmp_path / "outbox").mkdir()
    ftp_server.clear()
    token = make_token(openssl, FTP_USER, FTP_PASSWORD)

    result = sendrix.run("outbox", ftp_server.url("/"), "/credentials:" + token, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert AUTHENTICATION in result.stdout
    commands = ftp_server.log_lines()
    # The server accepted the login: the run went on to ask for the login folder.
    assert commands[:3] == ["USER tester", "PASS secret", "PWD"], commands


def test_empty_login_with_a_password_is_refused(sendrix, recording_server, openssl, tmp_path):
    result, _ = upload(sendrix, recording_server, tmp_path,
                       "/credentials:" + make_token(openssl, "", PASSWORD))
    assert (result.returncode, result.stdout, result.stderr) == (1, BANNER + USAGE, b"")
    assert recording_server.requests() == []


def test_two_empty_texts_drop_an_earlier_plain_login(sendrix, recording_server, openssl,
                                                     tmp_path):
    result, authorization = upload(sendrix, recording_server, tmp_path, "user", PASSWORD,
                                   "/credentials:" + make_token(openssl, "", ""))
    assert_uploaded(result, recording_server, login=False)
    assert authorization is None


@pytest.mark.parametrize(
    "phrase, setting, used",
    [
        # phrase the token is made with, SENDRIX_PASSPHRASE (None: unset), token used
        (OTHER_PHRASE, None, False),
        (OTHER_PHRASE, OTHER_PHRASE, True),
        (BUILT_IN_PHRASE, OTHER_PHRASE, False),
        (BUILT_IN_PHRASE, b"", True),
    ],
    ids=["other-phrase-unset", "other-phrase-set", "built-in-token-other-setting",
         "empty-setting-is-built-in"],
)
def test_pass_phrase_setting_decides_which_tokens_work(sendrix, recording_server, openssl,
                                                       tmp_path, phrase, setting, used):
    token = make_token(openssl, "user", PASSWORD, phrase)
    env = {} if setting is None else {"SENDRIX_PASSPHRASE": setting.decode()}

    result, authorization = upload(sendrix, recording_server, tmp_path, "/credentials:" + token,
                                   env=env)

    assert_uploaded(result, recording_server, login=used)
    assert authorization == (basic("user", PASSWORD) if used else None), (phrase, setting)


def over_limit_token(openssl):
    """A valid token with one more block in front: 2056 bytes of ciphertext. In CBC the extra
    block garbles only the first two plaintext blocks, so the padding stays valid and only the
    size limit refuses it."""
    ciphertext = triple_des(openssl, plaintext("L" * 100, "P" * (TEXT_LIMIT - 100)))
    assert len(ciphertext) == 2048
    return base64.b64encode(b"EXTRABLK" + ciphertext)


@pytest.mark.parametrize(
    "junk",
    [
        # the /credentials argument, made with the openssl command where it needs a cipher
        lambda openssl: b"/credentials",
        lambda openssl: b"/credentials:",
        lambda openssl: b"/credentials:" + b"A" * 3000,
        lambda openssl: b"/credentials:" + base64.b64encode(random.Random(7).randbytes(2250)),
        lambda openssl: b"/credentials:\x01\x7f\x80\xfe\xff",
        lambda openssl: b"/credentials:%s%n%p%x%%%%",
        lambda openssl: b"/credentials:====",
        lambda openssl: b"/credentials:QUJD",
        lambda openssl: b"/credentials:" + over_limit_token(openssl),
        lambda openssl: b"/credentials:" + base64.b64encode(
            triple_des(openssl, b"user\0" + PASSWORD.encode())),
        lambda openssl: b"/credentials:" + base64.b64encode(
            triple_des(openssl, plaintext("user", PASSWORD), iv="0000000000000000")),
    ],
    ids=["no-value", "empty-value", "3000-A", "3000-random-base64", "binary", "percent-signs",
         "only-padding", "not-whole-blocks", "over-2048-bytes", "no-second-nul", "other-iv"],
)
def test_junk_token_leaves_the_run_without_a_login(sendrix, recording_server, openssl, tmp_path,
                                                   junk):
    argument = junk(openssl)

    result, authorization = upload(sendrix, recording_server, tmp_path, argument)
    assert_uploaded(result, recording_server, login=False)
    assert authorization is None

    # With a plain login before it, the junk token leaves that login as it was.
    result, authorization = upload(sendrix, recording_server, tmp_path, "user", PASSWORD,
                                   argument)
    assert_uploaded(result, recording_server, login=True)
    assert authorization == basic("user", PASSWORD)


def run_token_maker(token_maker, stdin, *args, env=None, stdout=subprocess.PIPE):
    return subprocess.run([str(token_maker), *args], input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, env={**os.environ, **(env or {})}, timeout=30)


@pytest.mark.parametrize(
    "stdin, login, password",
    [
        # standard input, login, password
        (b"user\n" + PASSWORD.encode() + b"\n", "user", PASSWORD),
        (b"user\r\n" + PASSWORD.encode() + b"\r\n", "user", PASSWORD),
        (b"user\n" + PASSWORD.encode(), "user", PASSWORD),
        (b"user\n" + PASSWORD.encode() + b"\nthird line\n", "user", PASSWORD),
        (b"\n\n", "", ""),
        (b"0123456\nabcdefg\n", "0123456", "abcdefg"),
        ("jos\u00e9\ngr\u00fc\u00dfe \u20ac\n".encode(), "jos\u00e9", "gr\u00fc\u00dfe \u20ac"),
        (b"L" * 1000 + b"\n" + b"P" * (TEXT_LIMIT - 1000) + b"\n", "L" * 1000,
         "P" * (TEXT_LIMIT - 1000)),
    ],
    ids=["lf", "crlf", "no-final-break", "third-line-ignored", "empty-texts", "16-byte-plaintext",
         "utf8", "at-the-limit"],
)
def test_token_maker_output_decrypts_independently(token_maker, openssl, stdin, login, password):
    result = run_token_maker(token_maker, stdin)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.endswith(b"\n") and result.stdout.count(b"\n") == 1
    assert_nothing_secret(result.stdout)
    decrypted = triple_des(openssl, base64.b64decode(result.stdout), decrypt=True)
    assert decrypted == plaintext(login, password)


def test_token_maker_honours_the_pass_phrase_setting(sendrix, recording_server, token_maker,
                                                     openssl, tmp_path):
    setting = {"SENDRIX_PASSPHRASE": OTHER_PHRASE.decode()}
    made = run_token_maker(token_maker, b"user\n" + PASSWORD.encode() + b"\n", env=setting)
    assert (made.returncode, made.stderr) == (0, b"")
    token = made.stdout.strip().decode()
    assert triple_des(openssl, base64.b64decode(token), OTHER_PHRASE, decrypt=True) == plaintext(
        "user", PASSWORD)

    result, authorization = upload(sendrix, recording_server, tmp_path, "/credentials:" + token,
                                   env=setting)
    assert_uploaded(result, recording_server, login=True)
    assert authorization == basic("user", PASSWORD)


NUL_BYTE = b"the login or the password holds a NUL byte"
TOO_LONG = b"the login and the password are too long for a token (2045 bytes together at most)"


@pytest.mark.parametrize(
    "stdin, args, message",
    [
        # standard input, arguments, the error line
        (b"", [], b"the login line is missing"),
        (b"user", [], b"the password line is missing"),
        (b"user\n", [], b"the password line is missing"),
        (b"us\0er\n" + PASSWORD.encode() + b"\n", [], NUL_BYTE),
        (b"user\n" + PASSWORD.encode() + b"\0\n", [], NUL_BYTE),
        (b"L" * 1000 + b"\n" + b"P" * (TEXT_LIMIT - 999) + b"\n", [], TOO_LONG),
        (b"L" * 100000, [], TOO_LONG),
        (b"user\n" + PASSWORD.encode() + b"\n", ["user", PASSWORD],
         b"takes no arguments: give the login and the password as two lines on standard input"),
    ],
    ids=["empty", "one-line-unterminated", "one-line", "nul-in-login", "nul-in-password",
         "one-byte-too-long", "huge", "arguments"],
)
def test_token_maker_refuses_bad_input(token_maker, stdin, args, message):
    result = run_token_maker(token_maker, stdin, *args)
    assert (result.returncode, result.stdout) == (1, b"")
    assert result.stderr == b"sendrix-token: " + message + b"\n"


def test_token_maker_reports_read_and_write_failures(token_maker, tmp_path):
    folder = os.open(tmp_path, os.O_RDONLY)
    try:
        unreadable = subprocess.run([str(token_maker)], stdin=folder, capture_output=True,
                                    timeout=30)
    finally:
        os.close(folder)
    assert (unreadable.returncode, unreadable.stdout) == (1, b"")
    assert unreadable.stderr == b"sendrix-token: cannot read standard input: Is a directory\n"

    with open("/dev/full", "wb") as full:
        unwritable = run_token_maker(token_maker, b"user\n" + PASSWORD.encode() + b"\n",
                                     stdout=full)
    assert unwritable.returncode == 1
    assert unwritable.stderr == b"sendrix-token: cannot write the token: No space left on device\n"


@pytest.mark.parametrize("document", ["README.md", "man/sendrix-token.1"])
def test_the_documented_token_carries_the_login_it_follows(token_maker, document):
    # The example gives the login and password to sendrix-token in a here-document, then uses
    # a token: it must be the one they make.
    text = (REPO / document).read_text().replace("\\(aq", "'")
    login, password = re.search(r"<<'END'\n(.*)\n(.*)\nEND\n", text).groups()
    [token] = re.findall(r"^sendrix .* /credentials:(\S+)$", text, re.MULTILINE)
    made = subprocess.run([str(token_maker)], input=f"{login}\n{password}\n".encode(),
                          capture_output=True)
    assert (made.returncode, made.stdout.decode().strip()) == (0, token), document
