#!/usr/bin/env bash
# Memory and time of text recognition at the pixel limit: peak RSS and wall time of ocr_cli on a
# small page (what the loaded model itself takes), on a grey 30000 × 30000 PNG (900 million pixels, refused from its header), on a grey A3 page scanned at
# 600 dpi (7016 × 9921 pixels, recognised) and on a PDF poster page of 10000 × 3000 points (rendered
# within the limit instead of at twice its size in points).
#
# usage: bench/ocr_bench/run_ocr_limits_bench.sh [BUILD_DIR]      (default: build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
cli="$build/bin/ocr_cli"
[[ -x $cli ]] || { echo "missing $cli: cmake --build $build --target ocr_cli" >&2; exit 2; }
for tool in python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/ocr_limits_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A grey PNG written row by row, so that making it takes no more memory than one row.
grey_png() { # path width height
  python3 - "$@" <<'EOF'
import struct, sys, zlib
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
with open(path, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
    deflate = zlib.compressobj(9)
    row = b"\x00" + b"\xc0" * width
    data = b""
    for _ in range(height):
        data += deflate.compress(row)
        if len(data) > 1 << 20:
            out.write(chunk(b"IDAT", data))
            data = b""
    data += deflate.flush()
    out.write(chunk(b"IDAT", data) + chunk(b"IEND", b""))
EOF
}

# A one-page PDF of the given size in points, with nothing on it.
poster_pdf() { # path width height
  python3 - "$@" <<'EOF'
import sys
path, width, height = sys.argv[1], sys.argv[2], sys.argv[3]
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] >>" % (width.encode(), height.encode())]
pdf = b"%PDF-1.4\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(path, "wb").write(pdf)
EOF
}

grey_png "$work/huge.png" 30000 30000
grey_png "$work/a3_600dpi.png" 7016 9921
poster_pdf "$work/poster.pdf" 10000 3000

measure() { # label, file
  local label=$1 file=$2 status=0
  LC_ALL=C /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" "$file" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  # time puts a line of its own before the figures when the command fails.
  read -r seconds kilobytes < <(tail -n 1 "$work/time.txt")
  printf '%-46s %8.1f MB peak RSS %7.2f s  exit %d  %s\n' "$label" "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" \
    "$seconds" "$status" "$(grep -v -e '^modelo carregado' -e '^total' -e '^imagem:' "$work/err.txt" | tail -n 1)"
}

echo "== ocr_cli at the pixel limit ($(stat -c %s "$work/huge.png") bytes of PNG for 30000 × 30000)"
measure "phototest.tif 640 × 480 (the model's own share)" ../shared/testdata/ocr/phototest.tif
measure "grey PNG 30000 × 30000 (900 Mpx)" "$work/huge.png"
measure "grey PNG 7016 × 9921 (A3 at 600 dpi, 69.6 Mpx)" "$work/a3_600dpi.png"
measure "PDF page 10000 × 3000 pt (120 Mpx at 144 ppi)" "$work/poster.pdf"
