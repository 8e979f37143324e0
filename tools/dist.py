#!/usr/bin/env python3
"""Packs dist/trivalen-<version>.zip: both executables, README.txt and SHA256SUMS.

Usage: dist.py <build folder> <source folder>. The version is the FileVersion string of trivalen.exe's own
version resource, so the archive is named after what the program says of itself.
"""
import hashlib
import pathlib
import re
import sys
import zipfile

EXECUTABLES = ("trivalen.exe", "trivalen64.exe")


def file_version(exe):
    data = exe.read_bytes()
    key = "FileVersion".encode("utf-16-le") + b"\0\0"
    at = data.find(key)
    if at < 0:
        sys.exit(f"dist: {exe} has no FileVersion")
    at += len(key)
    at += (4 - at % 4) % 4  # the value starts on a 32-bit boundary of the file, as resources are aligned
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    version = data[at:end].decode("utf-16-le")
    if not re.fullmatch(r"\d+(\.\d+){1,3}", version):
        sys.exit(f"dist: unexpected FileVersion {version!r} in {exe}")
    return version


def readme_text(markdown):
    """The README as plain text for Windows: no pictures, no markup, CR LF line ends."""
    lines = []
    source = markdown.splitlines()
    # A table of pictures goes as a whole.
    keep = [True] * len(source)
    start = 0
    while start < len(source):
        end = start
        while end < len(source) and source[end].startswith("|"):
            end += 1
        if end > start and any("![" in row for row in source[start:end]):
            keep[start:end] = [False] * (end - start)
        start = end + 1 if end == start else end
    for line, kept in zip(source, keep):
        if not kept or re.fullmatch(r"\s*!\[.*\]\(.*\)\s*", line):
            continue
        heading = re.match(r"(#+)\s+(.*)", line)
        if heading:
            title = heading.group(2)
            lines += [title, ("=" if len(heading.group(1)) == 1 else "-") * len(title)]
            continue
        line = re.sub(r"\*\*(.+?)\*\*", r"\1", line)
        line = re.sub(r"`([^`]*)`", r"\1", line)
        line = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", line)
        lines.append(line)
    text = "\n".join(lines)
    text = re.sub(r"\n{3,}", "\n\n", text).strip() + "\n"
    return text.replace("\n", "\r\n").encode("utf-8")


def main():
    build = pathlib.Path(sys.argv[1])
    source = pathlib.Path(sys.argv[2])
    for name in EXECUTABLES:
        if not (build / name).is_file():
            sys.exit(f"dist: {build / name} is missing: run make build")
    version = file_version(build / "trivalen.exe")
    other = file_version(build / "trivalen64.exe")
    if other != version:
        sys.exit(f"dist: trivalen64.exe is {other}, trivalen.exe {version}")

    files = {name: (build / name).read_bytes() for name in EXECUTABLES}
    files["README.txt"] = readme_text((source / "README.md").read_text(encoding="utf-8"))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files.items())
    files["SHA256SUMS"] = sums.encode("ascii")

    dist = source / "dist"
    dist.mkdir(exist_ok=True)
    archive = dist / f"trivalen-{version}.zip"
    folder = f"trivalen-{version}"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zf:
        for name, data in files.items():
            info = zipfile.ZipInfo(f"{folder}/{name}", date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            zf.writestr(info, data)
    print(archive)


if __name__ == "__main__":
    main()
