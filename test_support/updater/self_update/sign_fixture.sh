#!/bin/sh
# Signs a manifest payload with openssl and writes its envelope (with white
# space and the fields in reverse order, which the signature does not cover).
set -eu
key=$1 payload=$2 out=$3
mkdir -p "$(dirname "$out")"
sig=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$payload" | base64 -w0)
body=$(base64 -w0 < "$payload")
printf '{\n  "signature": "%s",\n  "payload": "%s"\n}\n' "$sig" "$body" > "$out"
