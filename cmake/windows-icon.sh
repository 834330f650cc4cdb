#!/usr/bin/env bash
# windows-icon.sh OUT.ico PNG...: the Windows icon file holding the given square PNG pictures as
# they are (an icon entry may be a PNG since Windows Vista), largest last.
set -euo pipefail
out=$1; shift
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  le16 0; le16 1; le16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    side=$(( $(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}') ))
    size=$(stat -c %s "$png")
    printf "\\x$(printf %02x $((side & 255)))\\x$(printf %02x $((side & 255)))\\x00\\x00"
    le16 1; le16 32; le32 "$size"; le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} > "$out.part"
mv "$out.part" "$out"
