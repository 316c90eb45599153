"""Small PNG pictures and the items of a form's TImageList, for the tools
that draw the forms' image lists."""

import struct
import zlib


def png(width, height, rows):
    """An RGBA PNG; rows holds `height` rows of width * 4 byte values."""
    data = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9))
            + chunk(b"IEND", b""))


def items(pictures, width, height, indent):
    """The Source items of a TImageList: (name, PNG bytes) in order, each
    line indented by `indent` blanks, without a final line break."""
    pad = " " * indent
    lines = []
    for name, data in pictures:
        text = data.hex().upper()
        lines.append(f"{pad}item")
        lines.append(f"{pad}  MultiResBitmap = <")
        lines.append(f"{pad}    item")
        lines.append(f"{pad}      Width = {width}")
        lines.append(f"{pad}      Height = {height}")
        lines.append(f"{pad}      PNG = {{")
        for start in range(0, len(text), 64):
            lines.append(f"{pad}        {text[start:start + 64]}" + ("}" if start + 64 >= len(text) else ""))
        lines.append(f"{pad}    end>")
        lines.append(f"{pad}  Name = '{name}'")
        lines.append(f"{pad}end")
    return "\n".join(lines)
