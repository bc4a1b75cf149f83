# SPDX-License-Identifier: MIT
# Reads a dBase table with dbfread and prints what it found as JSON, so a test
# can compare it with what the table layer wrote.
import json
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict")
print(json.dumps({
    "date": table.date.isoformat() if table.date else None,
    "numrecords": table.header.numrecords,
    "headerlen": table.header.headerlen,
    "recordlen": table.header.recordlen,
    "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
    "records": [list(r.values()) for r in table.records],
    "deleted": [list(r.values()) for r in table.deleted],
}, ensure_ascii=False))
