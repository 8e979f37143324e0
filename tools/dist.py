#!/usr/bin/env python3
"""Packs dist/trivalen-<version>.zip: both executables, README.txt (docs/windows-readme.txt) and SHA256SUMS.

Usage: dist.py <build folder> <source folder> [<output folder> <expected version>]. The version is the
FileVersion string of trivalen.exe's own version resource, so the archive is named after what the program says
of itself. With an expected version (the test's form), the archive is read back and checked as well.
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


def windows_readme(source, version):
    """The README for whoever unpacks the archive on Windows: CR LF line ends and a UTF-8 byte order mark, so that
    every Notepad since Windows 2000 shows it, the Chinese part included."""
    text = (source / "docs" / "windows-readme.txt").read_text(encoding="utf-8").replace("@VERSION@", version)
    return b"\xef\xbb\xbf" + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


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
    files["README.txt"] = windows_readme(source, version)
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files.items())
    files["SHA256SUMS"] = sums.encode("ascii")

    dist = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else source / "dist"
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
    if len(sys.argv) > 4:
        check(archive, folder, sys.argv[4], version)


def check(archive, folder, expected, version):
    if version != expected:
        sys.exit(f"dist: the version resource says {version}, the build {expected}")
    with zipfile.ZipFile(archive) as zf:
        names = sorted(zf.namelist())
        wanted = sorted(f"{folder}/{name}" for name in EXECUTABLES + ("README.txt", "SHA256SUMS"))
        if names != wanted:
            sys.exit(f"dist: the archive holds {names}")
        for line in zf.read(f"{folder}/SHA256SUMS").decode("ascii").splitlines():
            digest, name = line.split("  ", 1)
            if hashlib.sha256(zf.read(f"{folder}/{name}")).hexdigest() != digest:
                sys.exit(f"dist: {name} does not match SHA256SUMS")
        data = zf.read(f"{folder}/README.txt")
        if not data.startswith(b"\xef\xbb\xbf") or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit("dist: README.txt lacks the byte order mark or has a line end without CR")
        readme = data[3:].decode("utf-8")
        for part in (f"Version {version}", "trivalen64.exe", "/processlist", "exit code", "中文说明"):
            if part not in readme:
                sys.exit(f"dist: README.txt does not say {part!r}")
        if "](" in readme or "`" in readme or "make " in readme:
            sys.exit("dist: README.txt carries the developer README's markup or commands")
    print("archive checked")


if __name__ == "__main__":
    main()
