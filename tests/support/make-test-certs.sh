#!/usr/bin/env bash
# Makes a test authority and server certificates in the folder given:
#   ca.pem          the authority (point SSL_CERT_FILE at it)
#   good.pem        for localhost, 127.0.0.1 and ::1, signed by the authority
#   expired.pem     the same names, signed by the authority, ended in 2021
#   otherhost.pem   for other.example only, signed by the authority
#   selfsigned.pem  for localhost and 127.0.0.1, signed by itself
# Each NAME.pem has its key in NAME.key.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }

key ca
openssl req -x509 -new -key ca.key -subj /CN=ORLNTF-test-authority -days 30 -out ca.pem \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null

mkdir -p signing
: >signing/index.txt
echo 1000 >signing/serial
cat >signing/ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
dir = .
database = signing/index.txt
serial = signing/serial
new_certs_dir = signing
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
CNF

# sign NAME SUBJECT-ALT-NAMES START END
sign() {
  key "$1"
  openssl req -new -key "$1.key" -subj "/CN=$1" -out "signing/$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$2" >"signing/$1.ext"
  openssl ca -batch -notext -config signing/ca.cnf -in "signing/$1.csr" -out "$1.pem" \
    -extfile "signing/$1.ext" -startdate "$3" -enddate "$4" 2>/dev/null
}

local_names='DNS:localhost,IP:127.0.0.1,IP:::1'
now=$(date -u +%Y%m%d%H%M%SZ)
later=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
sign good "$local_names" "$now" "$later"
sign expired "$local_names" 20200101000000Z 20210101000000Z
sign otherhost 'DNS:other.example' "$now" "$later"

key selfsigned
openssl req -x509 -new -key selfsigned.key -subj /CN=localhost -days 30 -out selfsigned.pem \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
