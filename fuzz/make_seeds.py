#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/<harness>/ and the dictionaries.

The seeds are small, valid or nearly valid inputs of each format, so that
the fuzzers start from the interesting paths instead of finding the frame
layout by chance. Run again after changing it; the files are committed.
"""
import hashlib
import os
import shutil
import zlib
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
FEND, FESC, TFEND, TFESC = b"\xc0", b"\xdb", b"\xdc", b"\xdd"


def callsign(call, ssid):
    return bytes(ord(c) << 1 for c in call) + bytes([ssid])


def beacon(seed):
    """A 239-byte beacon: AX.25 addresses, frame type 15 at byte 37 and a
    pattern behind it that holds FEND and FESC bytes as well."""
    frame = bytearray(239)
    frame[0:7] = callsign("DEST  ", 0x60)
    frame[7:14] = callsign("SRC   ", 0x62)
    frame[36] = 15
    for pos in range(38, 238):
        frame[pos - 1] = (pos * 37 + seed * 101 + (pos * seed) % 7) & 0xFF
    frame[60] = 0xC0
    frame[61] = 0xDB
    return bytes(frame)


def escape(data):
    return data.replace(FESC, FESC + TFESC).replace(FEND, FESC + TFEND)


def kiss_data(frame, command=b"\x00"):
    return FEND + escape(command + frame) + FEND


def kiss_text_time(text):
    return FEND + b"\x09" + text + b" UTC" + FEND


def kiss_ms_time(ms):
    return FEND + b"\x09" + ms.to_bytes(8, "big") + FEND


def satnogs_line(rx_time, frame, separator=b"|"):
    return rx_time + separator + frame.hex().upper().encode()


def archive_queued(number, rx_time, whole_second, source, station, frame):
    return outbox_line(b"F %d %s %s %s @%s %s" % (
        number, quote(rx_time, safe=":/()',;=").encode(), b"1" if whole_second else b"0",
        source.encode(), quote(station, safe=":/()',;=").encode(), frame.hex().upper().encode()))


def outbox_key(ts, frame):
    return hashlib.sha256(ts.encode() + frame).hexdigest()[:32]


def outbox_line(content):
    return content + b"*%08X\n" % zlib.crc32(content)


def outbox_queued(ts, frame):
    return outbox_line(b"Q %s %s %s" % (outbox_key(ts, frame).encode(),
                                        quote(ts, safe=":/()',;=").encode(),
                                        frame.hex().upper().encode()))


def outbox_left(kind, ts, frame, reason=""):
    text = b"%s %s" % (kind, outbox_key(ts, frame).encode())
    if reason:
        text += b" " + quote(reason, safe=":/()',;=").encode()
    return outbox_line(text)


def write(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    b1, b2 = beacon(1), beacon(2)
    log = (kiss_text_time(b"2021-02-03 04:05:06.789") + kiss_data(b1)
           + kiss_ms_time(1612325106789) + kiss_data(b2))
    for harness in ("kiss_framing_fuzz", "kiss_file_fuzz"):
        write(harness, "log", log)
        write(harness, "escapes", FEND + b"\x00\xdb\xdc\xdb\xdd\xdb\xdb\xdc\xdb" + FEND + FEND)
        write(harness, "timestamps", kiss_text_time(b"2021-02-03 04:05:06.789")
              + kiss_ms_time(0) + FEND + b"\x09UTC" + FEND)
        write(harness, "unfinished", b"noise" + kiss_data(b1)[:100])
    write("kiss_file_fuzz", "short_frames", kiss_data(b1[:238]) + kiss_data(b1 + b"\x00")
          + kiss_data(b1, b"\x09"))
    # live_stream_fuzz: first byte is the read size minus one.
    write("live_stream_fuzz", "log_in_7_byte_reads", b"\x06" + log)
    write("live_stream_fuzz", "log_in_one_read", b"\xff" + log)
    write("live_stream_fuzz", "fends", b"\x00" + FEND * 8 + b"x" + FEND)
    t = b"2021-02-03T04:05:06"
    write("satnogs_line_fuzz", "beacon", satnogs_line(t, b1))
    write("satnogs_line_fuzz", "beacon_with_fields", satnogs_line(t, b1) + b"|ab|cd")
    write("satnogs_line_fuzz", "odd_hex", satnogs_line(t, b1)[:-1])
    write("satnogs_line_fuzz", "prefixes", t + b"|0x&H" + b"ff" * 237)
    write("satnogs_file_fuzz", "crlf", satnogs_line(t, b1) + b"\r\n" + satnogs_line(t, b2)
          + b"\r\n" + satnogs_line(t, b2) + b"\r\n")
    write("satnogs_file_fuzz", "lf", satnogs_line(t, b1) + b"\n" + satnogs_line(t, b2) + b"\n")
    write("satnogs_file_fuzz", "bom", b"\xef\xbb\xbf" + satnogs_line(t, b1) + b"\r\n")
    write("conf_ini_fuzz", "example", b"# comment\nIMAGE_PATH=/tmp/shots\nTCP_SERVER=localhost\n"
          b"TCP_PORT=8001\nSCREENSHOT=YES\n")
    write("conf_ini_fuzz", "crlf_bom", b"\xef\xbb\xbf tcp_port = 65536 \r\nscreenshot=no\r\n")
    write("conf_ini_fuzz", "latin1", b"IMAGE_PATH=/home/j\xf6rg\nTCP_PORT=\n=x\n")
    # beacon_decoder_fuzz: first byte holds the flags.
    write("beacon_decoder_fuzz", "beacon", b"\x00" + b1)
    write("beacon_decoder_fuzz", "beacon_debug_store_full", b"\x03" + b2)
    write("beacon_decoder_fuzz", "all_ff", b"\x01" + b"\xff" * 239)
    write("beacon_decoder_fuzz", "not_a_beacon", b"\x00" + b1[:36] + b"\x01" + b1[37:])
    # forward_outbox_fuzz: journals of the forwarding outbox.
    f1 = ("2021-02-03T09:00:00.250Z", bytes.fromhex("C0FFEE"))
    f2 = ("2021-02-03T09:00:10.500Z", bytes.fromhex("0102"))
    f3 = ("2021-02-03T09:00:20.750Z", bytes(range(40)))
    odd = ("a b\nc*%20", b"\n*\r ")
    h = "forward_outbox_fuzz"
    write(h, "journal", outbox_queued(*f1) + outbox_queued(*f2) + outbox_left(b"D", *f1)
          + outbox_queued(*f3) + outbox_left(b"R", *f2, "HTTP 400: bad frame"))
    write(h, "compacted", outbox_queued(*f3) + outbox_left(b"D", *f1) + outbox_left(b"R", *f2))
    write(h, "damaged_and_cut", outbox_queued(*f1) + b"Q 0123 nonsense*00000000\n"
          + outbox_queued(*f2) + outbox_queued(*f3)[:50])
    write(h, "odd_frame", outbox_queued(*odd) + outbox_queued("", b""))
    write(h, "kiss_midnight_time", b"2021-02-03.250 UTC")
    # archive_queue_fuzz: journals of the archive's queue.
    h = "archive_queue_fuzz"
    q1 = archive_queued(1, "2026-06-21 00:02:17.350", False, "kiss", "", b1)
    q2 = archive_queued(2, "2026-06-21 23:52:17.000", True, "satnogs", "", b2)
    q3 = archive_queued(3, "2026-06-22 10:00:00.125", False, "live", "DL1ABC @ home", b"\x00\xc0")
    write(h, "queue", q1 + q2 + outbox_line(b"W 1") + q3)
    write(h, "all_archived", q1 + q2 + outbox_line(b"W 2"))
    write(h, "damaged_and_cut", q1 + b"F 2 x 2 kiss @ 00*00000000\n" + q3 + outbox_line(b"W 2")
          + q2[:40])
    write(h, "out_of_order", q3 + q2 + outbox_line(b"W 1") + q1)


if __name__ == "__main__":
    main()
