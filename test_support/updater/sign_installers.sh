#!/bin/bash
# Signs the fake installer at build time: a test CA, the test installer
# signer and another signer, all made with openssl; the signatures with
# osslsigncode. Outputs in <out>: signed.exe, other_signer.exe,
# unsigned.exe, altered.exe,
# large_signed.exe (64 MiB).
set -euo pipefail
in=$1
out=$2
signer=$3
mkdir -p "$out"
cd "$out"
# osslsigncode does not overwrite its output.
rm -f signed.exe other_signer.exe large_signed.exe altered.exe unsigned.exe ./*.tmp
ext=codesign.cnf
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$ext"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/CN=DEVUrorov Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
make_signer() {
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days 3650 \
        -extfile "$ext" 2>/dev/null
    cat "$1.pem" ca.pem >"$1.chain.pem"
}
make_signer test "$signer"
make_signer other "Another Signer"
cp "$in" unsigned.exe
osslsigncode sign -certs test.chain.pem -key test.key -h sha256 -in "$in" -out signed.exe.tmp >/dev/null
mv signed.exe.tmp signed.exe
osslsigncode sign -certs other.chain.pem -key other.key -h sha256 -in "$in" -out other_signer.exe.tmp >/dev/null
mv other_signer.exe.tmp other_signer.exe
# 64 MiB of overlay inside the signature, for the benchmark.
cp "$in" large.exe.tmp
head -c 67108864 /dev/zero >>large.exe.tmp
osslsigncode sign -certs test.chain.pem -key test.key -h sha256 -in large.exe.tmp -out large_signed.exe >/dev/null
rm -f large.exe.tmp
cp signed.exe altered.exe
# One byte of the DOS stub's text, inside the signed digest.
printf 'X' | dd of=altered.exe bs=1 seek=80 conv=notrunc status=none
