#!/usr/bin/env python3
"""A zip that is the same bytes for the same files: members sorted by name, every time
SOURCE_DATE_EPOCH's, only the permission bits kept, no extra fields, and names flagged as
UTF-8 (bit 11), so that Windows shows 使用说明.txt as it is named.
Usage: packaging/make-zip.py OUT.zip FOLDER   (FOLDER becomes the zip's top folder)"""
import os
import sys
import time
import zipfile

out, folder = sys.argv[1], sys.argv[2].rstrip("/")
base = os.path.dirname(folder) or "."
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
paths = [folder]
for parent, dirs, files in os.walk(folder):
    paths += [os.path.join(parent, name) for name in dirs + files]
with zipfile.ZipFile(out, "w") as archive:
    for path in sorted(paths, key=lambda p: os.path.relpath(p, base).encode()):
        name = os.path.relpath(path, base).replace(os.sep, "/")
        is_dir = os.path.isdir(path)
        info = zipfile.ZipInfo(name + "/" if is_dir else name, stamp)
        info.create_system = 3  # Unix, so that the permission bits below are read
        info.external_attr = (os.stat(path).st_mode & 0o777 | (0o040000 if is_dir else 0o100000)) << 16
        if is_dir:
            archive.writestr(info, b"")
        else:
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
