#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the small seed inputs of the fuzz targets into fuzz/seeds/<target>/.
# The inbox page seeds come from tests/data/check (tools/fuzz.sh adds them).
# Run it again after changing it; the seeds are committed.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds")


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The header reader: the first byte chooses the piece sizes.
put("fuzz_header_reader", "page", b"\x07HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
    b"Content-Length: 5\r\nSet-Cookie: SID=ab12; path=/\r\n\r\nhello")
put("fuzz_header_reader", "redirect", b"\x21HTTP/1.1 302 Found\r\nLocation: /main/folders/A1B2/inbox.htm\r\n"
    b"Set-Cookie: UID=7\r\n\r\n")
put("fuzz_header_reader", "bare-lf", b"\x03HTTP/1.0 301 Moved\nlocation: http://other.example:8080/x\n\n")
put("fuzz_header_reader", "html-first", b"\x01<HTML><body>no header</body></HTML>\r\n")
put("fuzz_header_reader", "bad-status", b"\x05HTTP/1.0 2x0 Odd\r\n\r\n")

# The cookie slots: one set-cookie value per line.
put("fuzz_cookie_slots", "session", b"SID=ab12; path=/\nUID=7; expires=Wed, 01 Jan 2030 00:00:00 GMT\n"
    b"LANG=en\nSID=cd34\nnovalue\nA=1\nB=2\nC=3\nD=4")
put("fuzz_cookie_slots", "tab", b"T=a\tb; path=/\n;\n=\n")

# Addresses and redirects: the first byte's low bit says "through a proxy".
put("fuzz_redirect", "chain", b"\x00http://webmail.brenholt.example/cgi-bin/login?user=a&pass=b\n"
    b"/main/folders/A1B2/\ninbox.htm?sort=date\n../main/x.htm\nhttp://other.example:8080/y?z\n")
put("fuzz_redirect", "proxy", b"\x01http://webmail.brenholt.example:81?q\nhttp://mail.example/a b\n"
    b"read.htm?m=1\n/p\xc3\xa4th\n")

# The whole exchange: a setup line (proxy choice, line ends, proxy user), then
# one command a line (fuzz_httpexchange.cpp lists them); the digit after L or G
# picks the host or the kind of address.
put("fuzz_httpexchange", "login-chain", b"00\nG0/cgi-bin/login?user=a&pass=b\n"
    b"A302 Found\nKSID=ab12; path=/\nKUID=7\nL2main/folders/A1B2/\n"
    b"A302 Moved\nL3inbox.htm?sort=date\nKLANG=en\n"
    b"L1/elsewhere?x=1\nKSID=cd34\nL0/back\n"
    b"A200 OK\nHContent-Type: text/html\nHContent-Length: 6\nBhello")
put("fuzz_httpexchange", "proxy-other", b"10\nG0/prog/login?user=a\nKSID=1\nL1/x\nL0/main/folders/Q/\n"
    b"L3inbox.htm\nL4../up\nA200 OK\nBpage")
put("fuzz_httpexchange", "proxy-web-mail", b"20\nG0/\nKA=1\nL0/a\nL1/b\nA200 OK\n")
put("fuzz_httpexchange", "proxy-port-apart", b"30\nG1/start\nKB=2\nL2next\nC\n")
put("fuzz_httpexchange", "no-proxy-user", b"22\nG0/\nL1/\nL0/\n")
put("fuzz_httpexchange", "silent", b"00\nG0/\nKSID=9\nL2wait\nS\nG0/again\n")
put("fuzz_httpexchange", "too-many", b"00\nG0/\n" + b"".join(b"L2hop%d\n" % i for i in range(22)))
put("fuzz_httpexchange", "raw", b"01\nG0/\nXHTTP/1.1 301 Moved\r\nXlocation: /r\r\nXset-cookie: R=1\r\n\n"
    b"A200 OK\nKT=a\tb\n")
put("fuzz_httpexchange", "names", b"00\nG5/by-name\nKS=1\nL6/mapped\nL5/local\nL0/back\n")
put("fuzz_httpexchange", "odd-bytes", b"00\nG0/p\xe9th\nKC=1\rInjected: 2\nKD=\x00\nL2a b\x01c\x7f\xff\n"
    b"L0/\xc3\xa4\r\nL2x?y=http://127.0.0.2/\nL3h?u=http://evil.example/\nL7/tls\n")
put("fuzz_httpexchange", "https", b"00\nG0/\nKS=1\nL7/secure\nG7/first\n")
put("fuzz_httpexchange", "https-tunnel", b"10\nG0/\nKS=1\nL7/secure\nA200 Connection established\n"
    b"G7/x\nA407 Proxy Authentication Required\n")
put("fuzz_httpexchange", "status-errors", b"10\nG0/\nA404 Not Found\nG1/\nA500 Oops\nG0/\nAxyz\n")

# The settings file: first-run keys, a full set, another section, a Latin-1 path.
put("fuzz_settings", "first-run", b"[Options]\nAutoCheck=true\nTime=10\nPlayCheck=false\nPopCheck=false\n"
    b"Playfile=\nInternet=false\nRAS=0\n")
put("fuzz_settings", "full", b"; kept\r\n[Other]\r\nKey = value \r\n\r\n[options]\r\nAutoCheck=false\r\n"
    b"Time=1441\r\nPlayCheck=true\r\nPlayfile=/home/u/M\xfcsik/new.wav\r\nLoopcheck=true\r\n"
    b"ProxyCheck=true\r\nProxy=proxy.example:\r\nProxyport=3128\r\nProxyuser=joe\r\nProxypasswd=old\r\n"
    b"StartCheck=false\r\nInternet=true\r\nRAS=0x2\r\nNoHangup=true\r\nHangup=true\r\nCheckOnline=true\r\n"
    b"DbClickCheck=true\r\n[Other]\r\nSecond=2\r\n")


# The profile table: a dBase III file with the five character fields.
def table(fields, records, year=126, declared=None):
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(width for _, _, width in fields)
    count = len(records) if declared is None else declared
    data = struct.pack("<BBBBIHH20x", 0x03, year, 12, 22, count, header_length, record_length)
    for name, kind, width in fields:
        data += name.encode("ascii").ljust(11, b"\0") + kind.encode("ascii") + b"\0" * 4
        data += bytes([width, 0]) + b"\0" * 14
    data += b"\r"
    for flag, values in records:
        data += flag
        for (_, _, width), value in zip(fields, values):
            data += value.ljust(width, b" ")[:width]
    return data + b"\x1a"


profile = [("PROFILE", "C", 30), ("SERVER", "C", 60), ("NAME", "C", 60), ("PASSWORD", "C", 20), ("COLOR", "C", 2)]
put("fuzz_profile_table", "two", table(profile, [
    (b" ", [b"Home", b"http://webmail.brenholt.example/", b"ann", b"<", b"1"]),
    (b"*", [b"Gone", b"http://x/", b"bob", b">", b"2"]),
    (b" ", [b"Work \x84", b"http://webmail.brenholt.example/", b"cy", b"\x9d\x9e<", b"3"])]))
put("fuzz_profile_table", "empty", table(profile, []))
put("fuzz_profile_table", "cut-short", table(profile, [(b" ", [b"A", b"s", b"n", b"<", b"1"])], declared=9)[:-40])
put("fuzz_profile_table", "foreign", table([("PROFILE", "C", 1), ("OTHER", "N", 5)], [(b" ", [b"Q", b"12345"])]))

# The whole profile load: older password forms to convert, a description used
# twice, a table without its end-of-file byte, and one whose header lies.
def shifted(flag, plain):
    return flag + bytes((c + 0x2B) & 0xFF for c in plain)


older = table(profile, [
    (b" ", [b"Home", b"http://webmail.brenholt.example/", b"ann", shifted(b"<", b"home-pw"), b"1"]),
    (b" ", [b"Work", b"http://webmail.brenholt.example/", b"bo", b"@1\x3c\x9a\x07", b""]),
    (b" ", [b"Work", b"http://webmail.brenholt.example/", b"cy", shifted(b">", b"other"), b""]),
    (b"*", [b"Gone", b"http://x/", b"dee", shifted(b"<", b"gone"), b""])])
put("fuzz_profile_load", "older-forms", older)
put("fuzz_profile_load", "no-end-byte", older[:-1])
put("fuzz_profile_load", "header-long", older[:8] + struct.pack("<H", 300) + older[10:])
put("fuzz_profile_load", "empty", table(profile, []))

# The inbox page: one without new mail (the worked example in tests/data has some).
put("fuzz_page_scanner", "no-new-mail", b"<html><body>\r\n<a href=\"/main/folders/Q9/default.htm\">x</a>\r\n"
    b"<p>Inbox: 10 messages, 0 new mail</p>\n<table>\r<tr><td>none</td></tr>\r\n</table>\r\n</body></html>")
