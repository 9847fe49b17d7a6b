#!/usr/bin/python3
"""Finishes the MSI package that wixl made (msi.sh runs it):

  msistamp.py MSI SEED EPOCH VERSION FILE-ID=DLL...

- The File table's Version and Language of each FILE-ID (wixl leaves them
  empty) come from the version resource of DLL, the file packed under that
  id: Windows Installer then compares versions, not dates, with a
  Corvane.dll already in the folder.
- The Upgrade table's row that removes earlier packages includes VERSION
  itself, so that a package of this version with another ProductCode (a
  build of an earlier release's tools) is replaced as well.
- The package code is a name-based GUID of SEED (a digest of everything the
  package holds), and both times in the summary are EPOCH (the commit's
  time): the same inputs give the same bytes.
"""
import struct
import sys
import uuid

import gi

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD
# Upgrade table attributes.
ONLY_DETECT = 0x2
VERSION_MAX_INCLUSIVE = 0x200
# Name space of the package codes (fixed; any GUID would do).
PACKAGE_NAMESPACE = uuid.UUID("5c0d9b1e-3a4f-4d61-9b0e-7f2a8c6d4e10")
# Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
FILETIME_OFFSET = 11644473600


def fail(message):
    sys.exit(f"msistamp.py: {message}")


class Image:
    """The parts of a PE file needed to read its version resource."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            fail(f"{path} is not a PE file")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe : pe + 4] != b"PE\0\0":
            fail(f"{path} is not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resources = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, _, raw = struct.unpack_from("<4I", self.data, table + 40 * i + 8)
            self.sections.append((rva, size, raw))
        if not self.resources:
            fail(f"{path} has no resources")

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return rva - start + raw
        fail(f"address {rva:#x} is in no section")

    def entries(self, directory):
        """(id, is-directory, offset) of a resource directory's entries."""
        base = self.offset(self.resources)
        named, ids = struct.unpack_from("<12xHH", self.data, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            yield name, bool(target & 0x80000000), target & 0x7FFFFFFF

    def version(self):
        """(version text, language) from the first version resource."""
        for kind, _, names in self.entries(0):
            if kind != RT_VERSION:
                continue
            for _, _, languages in self.entries(names):
                for language, _, leaf in self.entries(languages):
                    base = self.offset(self.resources)
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    block = self.data[self.offset(rva) : self.offset(rva) + size]
                    return fixed_version(block), translation(block, language)
        fail("no version resource")


def fixed_version(block):
    at = block.find(struct.pack("<I", FIXED_SIGNATURE))
    if at < 0:
        fail("the version resource has no fixed part")
    ms, ls = struct.unpack_from("<II", block, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def translation(block, fallback):
    """The language of the first Translation entry, else the resource's."""
    key = "Translation\0".encode("utf-16-le")
    at = block.find(key)
    if at < 0:
        return fallback
    at = (at + len(key) + 3) & ~3
    return struct.unpack_from("<H", block, at)[0]


def execute(db, sql, *values):
    record = None
    if values:
        record = Libmsi.Record.new(len(values))
        for i, value in enumerate(values, 1):
            if isinstance(value, int):
                record.set_int(i, value)
            else:
                record.set_string(i, value)
    query = Libmsi.Query.new(db, sql)
    query.execute(record)
    rows = []
    while sql.startswith("SELECT"):
        try:
            row = query.fetch()
        except gi.repository.GLib.Error:
            break
        if row is None:
            break
        rows.append(row)
    query.close()
    return rows


def main():
    if len(sys.argv) < 6:
        fail("usage: msistamp.py MSI SEED EPOCH VERSION FILE-ID=DLL...")
    msi, seed, epoch, version = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    db = Libmsi.Database.new(msi, Libmsi.DbFlags.TRANSACT, None)

    for pair in sys.argv[5:]:
        file_id, dll = pair.split("=", 1)
        file_version, language = Image(dll).version()
        if not execute(db, "SELECT `File` FROM `File` WHERE `File` = ?", file_id):
            fail(f"the File table has no row {file_id}")
        execute(db, "UPDATE `File` SET `Version` = ?, `Language` = ? WHERE `File` = ?",
                file_version, str(language), file_id)
        # A versioned file has no hash: the installer compares versions.
        if db.is_table_persistent("MsiFileHash"):
            execute(db, "DELETE FROM `MsiFileHash` WHERE `File_` = ?", file_id)

    def field(record, i, kind):
        if record.is_null(i):
            return None
        return record.get_int(i) if kind == int else record.get_string(i)

    kinds = [str, str, str, str, int, str, str]
    rows = [
        [field(r, i, kind) for i, kind in enumerate(kinds, 1)]
        for r in execute(db, "SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, "
                         "`Attributes`, `Remove`, `ActionProperty` FROM `Upgrade`")
    ]
    removal = [r for r in rows if not r[4] & ONLY_DETECT and r[2] == version]
    if len(removal) != 1:
        fail(f"expected one Upgrade row that removes versions up to {version}, found {len(removal)}")
    row = removal[0]
    execute(db, "DELETE FROM `Upgrade` WHERE `ActionProperty` = ? AND `VersionMax` = ?", row[6], version)
    row[4] |= VERSION_MAX_INCLUSIVE
    columns = ["UpgradeCode", "VersionMin", "VersionMax", "Language", "Attributes", "Remove",
               "ActionProperty"]
    present = [(c, v) for c, v in zip(columns, row) if v not in (None, "")]
    execute(db, "INSERT INTO `Upgrade` (%s) VALUES (%s)" % (
        ", ".join(f"`{c}`" for c, _ in present), ", ".join("?" for _ in present)),
        *[v for _, v in present])

    info = Libmsi.SummaryInfo.new(db, 64)
    info.set_string(Libmsi.Property.UUID,
                    "{%s}" % str(uuid.uuid5(PACKAGE_NAMESPACE, seed)).upper())
    filetime = (epoch + FILETIME_OFFSET) * 10_000_000
    info.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    info.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    info.persist()
    db.commit()


if __name__ == "__main__":
    main()
