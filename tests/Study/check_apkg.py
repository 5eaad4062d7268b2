#!/usr/bin/env python3
"""Checks an Anki package the way the exporter promises to write it.

    check_apkg.py PACKAGE EXPECTED.json

EXPECTED holds "deck" (the deck name as given), "cards" ([front, back] pairs as given) and
"nowSeconds" (the clock the package was made at). Prints "ok", or what is wrong and exits 1.
"""
import hashlib
import json
import re
import sqlite3
import struct
import sys
import tempfile
import zipfile
import zlib

MODEL_ID = 1607392319000
DECK_ID = 1607392320000


def html(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\n", "<br>")


def check(package, expected):
    data = open(package, "rb").read()
    with zipfile.ZipFile(package) as archive:
        assert archive.testzip() is None, "a member fails its CRC"
        infos = archive.infolist()
        assert [i.filename for i in infos] == ["collection.anki2", "media"], [i.filename for i in infos]
        assert all(i.compress_type == zipfile.ZIP_STORED for i in infos), "a member is compressed"
        collection = archive.read("collection.anki2")
        assert archive.read("media") == b"{}", archive.read("media")
    size = len(collection)
    assert infos[0].header_offset == 0, infos[0].header_offset
    assert infos[1].header_offset == 46 + size, (infos[1].header_offset, size)
    assert len(data) == size + 218, (len(data), size)
    # The local headers, the central directory and its end, field by field.
    for info, offset, contents in ((infos[0], 0, collection), (infos[1], 46 + size, b"{}")):
        sig, need, flags, method, time, date, crc, csize, usize, nlen, xlen = struct.unpack_from("<IHHHHHIIIHH", data, offset)
        assert (sig, need, flags, method, time, date, xlen) == (0x04034B50, 20, 0, 0, 0, 0, 0), info.filename
        assert crc == zlib.crc32(contents) and csize == usize == len(contents) and nlen == len(info.filename), info.filename
    directory = size + 83
    sig, made, need, flags, method, time, date, crc, csize, usize, nlen, xlen, clen, disk, internal, external, local = struct.unpack_from(
        "<IHHHHHHIIIHHHHHII", data, directory)
    assert (sig, made, need, flags, method, local) == (0x02014B50, 20, 20, 0, 0, 0) and crc == zlib.crc32(collection), "central record 1"
    second = directory + 46 + 16
    sig, _, _, _, _, _, _, crc, csize, usize, nlen, _, _, _, _, _, local = struct.unpack_from("<IHHHHHHIIIHHHHHII", data, second)
    assert sig == 0x02014B50 and crc == zlib.crc32(b"{}") and csize == usize == 2 and local == 46 + size, "central record 2"
    end = directory + 113
    sig, disk, start, here, total, dsize, doffset, comment = struct.unpack_from("<IHHHHIIH", data, end)
    assert (sig, here, total, dsize, doffset, comment) == (0x06054B50, 2, 2, 113, directory, 0), "end record"

    with tempfile.NamedTemporaryFile(suffix=".anki2") as copy:
        copy.write(collection)
        copy.flush()
        db = sqlite3.connect(copy.name)
        now = expected["nowSeconds"]
        col = db.execute("SELECT id, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags FROM col").fetchall()
        assert len(col) == 1, col
        cid, crt, mod, scm, ver, dty, usn, ls, conf, models, decks, dconf, tags = col[0]
        assert (cid, crt, mod, scm, ver, dty, usn, ls, tags) == (1, now, now * 1000, now * 1000, 11, 0, 0, 0, "{}"), col[0][:8]
        conf = json.loads(conf)
        assert conf["activeDecks"] == [DECK_ID] and conf["curDeck"] == DECK_ID and conf["curModel"] == MODEL_ID, conf
        models = json.loads(models)
        model = models[str(MODEL_ID)]
        assert model["name"] == "Basic" and [f["name"] for f in model["flds"]] == ["Front", "Back"], model
        assert model["tmpls"][0]["afmt"] == '{{FrontSide}}<hr id="answer">{{Back}}' and model["did"] == DECK_ID, model["tmpls"]
        decks = json.loads(decks)
        assert set(decks) == {"1", str(DECK_ID)}, decks.keys()
        assert decks[str(DECK_ID)]["name"] == expected["deck"], decks[str(DECK_ID)]["name"]
        assert decks[str(DECK_ID)]["desc"] == "Imported from Quorvel"
        assert json.loads(dconf)["1"]["new"]["ints"] == [1, 4, 7]
        notes = db.execute("SELECT id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data FROM notes ORDER BY id").fetchall()
        cards = db.execute("SELECT id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, left, odue, odid, flags, data "
                           "FROM cards ORDER BY id").fetchall()
        assert len(notes) == len(cards) == len(expected["cards"]), (len(notes), len(cards))
        for i, ((front, back), note, card) in enumerate(zip(expected["cards"], notes, cards)):
            f, b = html(front), html(back)
            nid, guid, mid, nmod, nusn, ntags, flds, sfld, csum, nflags, ndata = note
            assert nid == now * 1000 + i and re.fullmatch(r"[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}", guid), note[:2]
            assert (mid, nmod, nusn, ntags, nflags, ndata) == (MODEL_ID, now, 0, "", 0, ""), note
            assert flds == f + "\x1f" + b and sfld == f, (flds, sfld)
            assert csum == int(hashlib.sha1(f.encode("utf-8")).hexdigest()[:8], 16), csum
            assert card == (nid + 1, nid, DECK_ID, 0, now, 0, 0, 0, i + 1, 0, 2500, 0, 0, 0, 0, 0, 0, ""), card
        assert db.execute("SELECT COUNT(*) FROM revlog").fetchone() == (0,)
        assert db.execute("SELECT COUNT(*) FROM graves").fetchone() == (0,)
        db.close()


if __name__ == "__main__":
    try:
        check(sys.argv[1], json.load(open(sys.argv[2], encoding="utf-8")))
    except AssertionError as failure:
        print("wrong:", failure)
        sys.exit(1)
    print("ok")
