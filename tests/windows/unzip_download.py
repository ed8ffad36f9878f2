#!/usr/bin/env python3
"""Unpacks the Windows zip that scripts/release.sh made into a folder of the tests' own, without
its top folder, so that the tests find Quillwave.vst3 and Quillwave.exe there.

    unzip_download.py DIST_DIR FOLDER
"""
import glob
import shutil
import sys
import zipfile


def main(dist, folder):
    found = glob.glob(dist + "/Quillwave-*-windows-x64.zip")
    if len(found) != 1:
        sys.exit("no single Windows zip in %s (scripts/release.sh makes it): %s" % (dist, found))
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(found[0]) as archive:
        for member in archive.infolist():
            name = member.filename.split("/", 1)[1]
            target = folder + "/" + name
            if not member.is_dir():
                shutil.os.makedirs(shutil.os.path.dirname(target), exist_ok=True)
                with archive.open(member) as source, open(target, "wb") as copy:
                    shutil.copyfileobj(source, copy)


if __name__ == "__main__":
    main(*sys.argv[1:])
