#!/usr/bin/env python3
"""The Win32 window's tests under Wine, on an X display of their own:

  window_under_wine.py TESTS PROGRAM RUNNER...

Starts Xvfb, the stand-in parse service and the fixture site on the Linux
side (a Windows program under Wine can start a Linux program but cannot stop
it), then runs the test program TESTS with RUNNER (CMake's crosscompiling
emulator), telling it the display, the service's and the site's bases, a
folder for pictures and PROGRAM (pindlewick.exe) as Windows paths. Then reads
the QR dialog's picture back with zbarimg: it must give the address of the
code the site's log shows polled first. Exits with the test program's status,
or 1 when the picture does not decode to that address.
"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The second part's title would leave the folder: the window shows a message.
SERVICE = [os.path.join(TESTS, "app", "parse_service.py"), "--title", "2", "../outside"]
# The first QR code is never scanned, the second logs in at once.
SITE = [os.path.join(TESTS, "site", "fixture_site.py"), "--qr-states", "86101/0"]
PROGRAM_TIMEOUT_SECONDS = 300
LOGIN_ADDRESS = "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key=%s&from="


class Started:
    """A Linux program that writes what the caller waits for on its first line."""

    def __init__(self, command, **options):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, **options)

    def __enter__(self):
        line = self.process.stdout.readline().strip()
        if not line.isdigit():
            self.__exit__()
            raise RuntimeError("%s did not start" % self.process.args[0])
        return line

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def xvfb():
    """An X server on a free display, which it prints once it takes clients."""
    return Started(["Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                   stderr=subprocess.DEVNULL)


def service():
    return Started([sys.executable, "-B"] + SERVICE)


def site(log):
    return Started([sys.executable, "-B"] + SITE + ["--log", log])


def first_polled_address(log):
    with open(log, encoding="utf-8") as lines:
        for line in lines:
            request = json.loads(line)
            if request["path"] == "/x/passport-login/web/qrcode/poll":
                return LOGIN_ADDRESS % urllib.parse.parse_qs(request["query"])["qrcode_key"][0]
    return None


def check_dialog_picture(picture, log):
    """Whether the QR dialog's picture decodes to the login address polled."""
    if not os.path.exists(picture):
        print("window_under_wine: the tests drew no QR dialog picture", file=sys.stderr)
        return False
    read = subprocess.run(["zbarimg", "--raw", "-q", picture], capture_output=True, text=True)
    expected = first_polled_address(log)
    if read.stdout.rstrip("\n") != expected:
        print("window_under_wine: the QR dialog's code reads %r, not %r" % (read.stdout, expected), file=sys.stderr)
        return False
    return True


def windows_path(path):
    """The name a Linux path has under Wine, whose drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    tests, program, runner = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "site.log")
        with xvfb() as display, service() as port, site(log) as site_port:
            environment = dict(os.environ, DISPLAY=":" + display, LC_ALL="C.UTF-8",
                               PINDLEWICK_TEST_SERVICE="http://127.0.0.1:" + port,
                               PINDLEWICK_TEST_SITE="http://127.0.0.1:" + site_port,
                               PINDLEWICK_TEST_PICTURES=windows_path(scratch),
                               PINDLEWICK_TEST_PROGRAM=windows_path(program))
            status = subprocess.run(runner + [tests], env=environment, timeout=PROGRAM_TIMEOUT_SECONDS).returncode
        if status == 0 and not check_dialog_picture(os.path.join(scratch, "qr-dialog.ppm"), log):
            return 1
        return status


if __name__ == "__main__":
    sys.exit(main())
