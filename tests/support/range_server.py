#!/usr/bin/env python3
"""A server of one resource in byte ranges, for the tests of a download over
several connections, on 127.0.0.1 only.

  range_server.py DIRECTORY

GET /file?size=N (or /file.mp4?..., as media links end) serves N bytes of the test pattern (byte i is i % 251) with
the ETag "v1", Accept-Ranges: bytes and, to a "Range: bytes=A-B" or
"bytes=A-" whose If-Range (if any) names that ETag, a 206 of that range.
Options in the query change that, each for its path and query alone:

  &ranges=K      after K answers of 206, every range is answered with the
                 whole resource (200): the server stops answering ranges
  &noranges=1    never a 206, and no Accept-Ranges
  &cutat=P       every 206 whose range holds byte P (past its first) stops
                 just before it: the connection closes there, and only a
                 range from P gets further
  &failfrom=P    a range that starts at P or later is answered 503
  &shift=1       a 206 to a range not starting at 0 names (and sends) the
                 range one byte further on than asked
  &slowfrom=P    a 206 to a range that starts at P or later sends its head,
                 then holds the connection silent for a minute

Every request for /file appends one line to DIRECTORY/ranges.log: the value
of its Range field, or "-" without one. Prints its port as its first line.
"""
import os
import re
import time
import socketserver
import sys
import threading
import urllib.parse

import loopback_server

PERIOD = bytes(range(251))
lock = threading.Lock()
ranges_answered = {}  # by path and query
HOLD_SECONDS = 60


def pattern(first, end):
    start = first % 251
    repeated = PERIOD * ((end - first + start) // 251 + 1)
    return repeated[start:start + end - first]


def head(status, fields):
    lines = ["HTTP/1.1 " + status] + ["%s: %s" % field for field in fields]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return None
        data += chunk
    return data[:data.index(b"\r\n\r\n")].decode("latin-1")


def field(request, name):
    for line in request.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return None


def asked_span(range_value, size):
    """The half-open span a Range value asks for, or None."""
    match = re.fullmatch(r"bytes=(\d+)-(\d*)", range_value or "")
    if not match:
        return None
    first = int(match.group(1))
    last = int(match.group(2)) if match.group(2) else size - 1
    return (first, min(last, size - 1) + 1) if first <= last and first < size else None


def answer(request, target, directory):
    """The answer, and how long to hold the connection silent after it."""
    parts = urllib.parse.urlsplit(target)
    query = dict(urllib.parse.parse_qsl(parts.query))
    size = int(query["size"])
    range_value = field(request, "range")
    with lock:
        with open(os.path.join(directory, "ranges.log"), "a") as log:
            log.write((range_value or "-") + "\n")
    fields = [("ETag", '"v1"'), ("Connection", "close")]
    if query.get("noranges") != "1":
        fields.append(("Accept-Ranges", "bytes"))
    span = asked_span(range_value, size) if query.get("noranges") != "1" else None
    if_range = field(request, "if-range")
    if span and if_range not in (None, '"v1"'):
        span = None
    if span and span[0] >= int(query.get("failfrom", size + 1)):
        page = b"busy"
        return head("503 Busy", fields + [("Content-Length", len(page))]) + page, 0
    with lock:
        answered = ranges_answered.get(target, 0)
        if span and answered >= int(query.get("ranges", answered + 1)):
            span = None
        if span:
            ranges_answered[target] = answered + 1
    if not span:
        return head("200 OK", fields + [("Content-Length", size)]) + pattern(0, size), 0
    if query.get("shift") == "1" and span[0] > 0:
        span = (span[0] + 1, span[1])
    fields += [("Content-Range", "bytes %d-%d/%d" % (span[0], span[1] - 1, size)),
               ("Content-Length", span[1] - span[0])]
    body = pattern(*span)
    if span[0] >= int(query.get("slowfrom", size + 1)):
        return head("206 Partial Content", fields), HOLD_SECONDS
    if "cutat" in query and span[0] < int(query["cutat"]) < span[1]:
        body = body[:int(query["cutat"]) - span[0]]
    return head("206 Partial Content", fields) + body, 0


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.request
        try:
            request = read_head(connection)
            if request is None:
                return
            target = request.split(" ", 2)[1]
            if os.path.splitext(urllib.parse.urlsplit(target).path)[0] != "/file":
                connection.sendall(head("404 Not Found", [("Content-Length", 0), ("Connection", "close")]))
                return
            response, hold = answer(request, target, self.server.directory)
            connection.sendall(response)
            time.sleep(hold)
        except OSError:
            pass
        finally:
            connection.close()


def main():
    loopback_server.serve(Handler, directory=sys.argv[1])


if __name__ == "__main__":
    main()
