#!/usr/bin/env python3
"""The Windows command line under Wine, end to end, against a server this
script starts on the Linux side (a Windows program under Wine can start a
Linux program but cannot stop it):

  cli_under_wine.py service|site|reserved|quoted|interrupted|connections PROGRAM PROBE RUNNER...
  cli_under_wine.py dash|season PROGRAM MEDIA_TOOL LINUX_PROGRAM RUNNER...

service: a range of three parts from the stand-in parse service, one of which
fails; site: three parts from the fixture site as progressive MP4s;
collection: the fixture site's collection by its own address, a range past
its end, its episode of three parts included; reserved: two parts from the
service, one whose title holds characters Windows reserves in names and one
that code page 936 cannot hold (it becomes "?"), stored full-width on both
systems, and one whose title is a name Windows keeps for a device: the one
case whose file names are not the Linux ones, since only Windows puts a "_"
in front of such a name; quoted: the service
run with the folder typed as "FOLDER\" in cmd.exe, which the C runtime hands
over ending in a quote instead of the backslash; interrupted: Ctrl-C on a
console (a pseudo-terminal, so Wine makes one) while the command line waits
for a parse request, after which PROBE (console_probe_win32.cpp), which ran
it in the same console, must find the console's code page as it was; dash:
one part from the fixture site as DASH streams merged into one MP4, the
streams real ones MEDIA_TOOL (site_media_tool.cpp, a Windows program) makes,
where what the run gives on Linux is what LINUX_PROGRAM, the Linux command
line, gives for the same run; season: the same for two episodes of the
fixture site's bangumi season by its ss address, the first stored, the second
member-only; connections: a file of 20 MB from a server of ranges
(tests/support/range_server.py) over four connections, whose log must show
them.
RUNNER is the command that runs a Windows program (CMake's crosscompiling
emulator). Each run saves into a folder whose name code page 936 cannot hold,
so it must reach the program as a wide argument. The run passes when stdout
and stderr (bytes, UTF-8 with "\\n" line ends), the exit status, and the
names and bytes of the files are those the Linux command line gives for the
same run; otherwise it prints what differs and exits 1.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = "保存 søren 동영상 🎬"
PROGRAM_TIMEOUT_SECONDS = 120


# What the parse service serves for any part: byte i is i % 251.
SERVICE_MEDIA = bytes(i % 251 for i in range(50000))


# What the fixture site serves for a part: byte i is (cid + i) % 251.
def site_bytes(cid):
    return bytes((cid + i) % 251 for i in range(20000 + cid % 1000))


# The server's command, the program's arguments before the folder, and what
# the run gives on Linux.
CASES = {
    "service": {
        "server": [os.path.join(TESTS, "app", "parse_service.py"), "--empty", "2",
                   "--utf8", "3", "--title", "3", "誠 第3集"],
        "base_option": "--service",
        "arguments": ["https://www.example.com/video/BV1xx", "1", "3"],
        "stdout": "开始解析1P。\n解析1P完成，正在下载。\n开始解析2P。\n2P解析失败。\n"
                  "开始解析3P。\n解析3P完成，正在下载。\n任务完成。\n",
        "stderr": "汇总：下载 2，失败 1（2P），已完整 0；重试失败的分P：--parts 2\n",
        "exit": 1,
        # 誠 is D5 5C in code page 936: its second byte is a backslash.
        "files": {"第1集 教程.mp4": SERVICE_MEDIA, "誠 第3集.mp4": SERVICE_MEDIA},
    },
    "site": {
        "server": [os.path.join(TESTS, "site", "fixture_site.py")],
        "base_option": "--site",
        "arguments": ["--progressive", "https://www.bilibili.com/video/BV17x411w7KC/?p=5", "1", "3"],
        "stdout": "开始解析1P。\n解析1P完成（1080P），正在下载。\n开始解析2P。\n解析2P完成（1080P），正在下载。\n"
                  "开始解析3P。\n解析3P完成（1080P），正在下载。\n任务完成。\n",
        "stderr": "汇总：下载 3，失败 0，已完整 0\n",
        "exit": 0,
        "files": {"P01 开始.mp4": site_bytes(5000),
                  "P02 第二集： 安装／配置？.mp4": site_bytes(5001),
                  "P03 第三集 安装.mp4": site_bytes(5002)},
    },
    "collection": {
        "server": [os.path.join(TESTS, "site", "fixture_site.py")],
        "base_option": "--site",
        "arguments": ["--progressive", "https://space.bilibili.com/4242/lists/9001?type=season", "1", "99"],
        "stdout": "开始解析1P。\n这是合集《课程合集》，共5集，按集下载。\n解析1P完成（1080P），正在下载。\n" +
                  "".join("开始解析%dP。\n解析%dP完成（1080P），正在下载。\n" % (n, n) for n in range(2, 6)) +
                  "任务完成。\n",
        "stderr": "汇总：下载 5，失败 0，已完整 0\n",
        "exit": 0,
        "files": {"P1 第一课 入门.mp4": site_bytes(9100), "P2 第二课 实战 - 上.mp4": site_bytes(9200),
                  "P3 第二课 实战 - 中.mp4": site_bytes(9201), "P4 第二课 实战 - 下.mp4": site_bytes(9202),
                  "P5 第三课 总结.mp4": site_bytes(9300)},
    },
    "reserved": {
        "server": [os.path.join(TESTS, "app", "parse_service.py"), "--utf8", "1",
                   "--title", "1", "问答: 为什么 🎬", "--title", "2", "con"],
        "base_option": "--service",
        "arguments": ["https://www.example.com/video/BV1xx", "1", "2"],
        "stdout": "开始解析1P。\n解析1P完成，正在下载。\n开始解析2P。\n解析2P完成，正在下载。\n任务完成。\n",
        "stderr": "汇总：下载 2，失败 0，已完整 0\n",
        "exit": 0,
        # On Linux: "问答： 为什么 ？.mp4" and "con.mp4".
        "files": {"问答： 为什么 ？.mp4": SERVICE_MEDIA, "_con.mp4": SERVICE_MEDIA},
    },
}


CASES["quoted"] = dict(CASES["service"], folder_end='"')

# How the command line ends when its part fails, as it would without Ctrl-C
# once its request timed out. Ctrl-C ends it otherwise (Wine: 0, Windows:
# STATUS_CONTROL_C_EXIT).
EXIT_PART_FAILED = 1


class Server:
    """A fixture server on 127.0.0.1 that prints its port on its first line."""

    def __init__(self, command):
        self.process = subprocess.Popen([sys.executable, "-B"] + command,
                                        stdout=subprocess.PIPE, text=True)

    def __enter__(self):
        port = self.process.stdout.readline().strip()
        if not port.isdigit():
            self.__exit__()
            raise RuntimeError("the server did not start")
        return "http://127.0.0.1:" + port

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def windows_path(path):
    """The name a Linux path has under Wine, whose drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def files_in(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            files[name] = file.read()
    return files


def differences(case, result, files):
    found = []
    for what, expected, actual in (
            ("stdout", case["stdout"], result.stdout.decode("utf-8", "backslashreplace")),
            ("stderr", case["stderr"], result.stderr.decode("utf-8", "backslashreplace")),
            ("exit status", case["exit"], result.returncode)):
        if actual != expected:
            found.append("%s: expected %r, got %r" % (what, expected, actual))
    if sorted(files) != sorted(case["files"]):
        found.append("files: expected %s, got %s" % (sorted(case["files"]), sorted(files)))
    for name, expected in case["files"].items():
        if name in files and files[name] != expected:
            found.append("%s: %d bytes, not the %d expected ones" % (name, len(files[name]), len(expected)))
    return found


def run_program(command, folder, folder_argument, environment, scratch):
    """Runs command with folder (made first) as its last argument, typed as
    folder_argument."""
    os.mkdir(folder)
    return subprocess.run(command + [folder_argument], capture_output=True, env=environment, cwd=scratch,
                          timeout=PROGRAM_TIMEOUT_SECONDS)


def run_case(case, program, runner, environment):
    with tempfile.TemporaryDirectory() as scratch, Server(case["server"]) as base:
        folder = os.path.join(scratch, FOLDER)
        command = runner + [program] + case.get("options", []) + [case["base_option"], base] + case["arguments"]
        result = run_program(command, folder, windows_path(folder) + case.get("folder_end", "\\"), environment,
                             scratch)
        return differences(case, result, files_in(folder))


# The runs with real streams: the arguments before the folder, and the exit
# status of the Linux command line, which stores one file in each.
STREAM_RUNS = {"dash": (["BV1y7411Q7Eq", "1", "1"], 0), "season": (["ss4001", "3", "4"], 1)}


def run_streams(mode, program, media_tool, linux_program, runner, environment):
    with tempfile.TemporaryDirectory() as scratch:
        media = os.path.join(scratch, "media")
        os.mkdir(media)
        made = subprocess.run(runner + [media_tool, windows_path(media)], env=environment, cwd=scratch,
                              timeout=PROGRAM_TIMEOUT_SECONDS)
        if made.returncode != 0:
            return ["the streams could not be made"]
        server = [os.path.join(TESTS, "site", "fixture_site.py"), "--media", media]
        arguments, linux_exit = STREAM_RUNS[mode]
        with Server(server) as base:
            linux_folder = os.path.join(scratch, "linux")
            linux = run_program([linux_program, "--site", base] + arguments, linux_folder, linux_folder + "/",
                                environment, scratch)
        expected = {"stdout": linux.stdout.decode("utf-8"), "stderr": linux.stderr.decode("utf-8"),
                    "exit": linux.returncode, "files": files_in(linux_folder)}
        if expected["exit"] != linux_exit or len(expected["files"]) != 1:
            return ["the Linux command line did not store the part: %r" % expected["stderr"]]
        with Server(server) as base:
            folder = os.path.join(scratch, FOLDER)
            result = run_program(runner + [program, "--site", base] + arguments, folder,
                                 windows_path(folder) + "\\", environment, scratch)
        return differences(expected, result, files_in(folder))


CONNECTIONS_SIZE = 20000000


def range_server_pattern(size):
    period = bytes(range(251))
    return (period * (size // 251 + 1))[:size]


def run_connections(program, runner, environment):
    with tempfile.TemporaryDirectory() as scratch, \
            Server([os.path.join(TESTS, "support", "range_server.py"), scratch]) as media:
        link = "%s/file.mp4?size=%d" % (media, CONNECTIONS_SIZE)
        case = dict(CASES["service"], options=["--connections", "4"],
                    arguments=["https://www.example.com/video/BV1xx", "1", "1"],
                    server=[os.path.join(TESTS, "app", "parse_service.py"), "--link", "1", link],
                    stdout="开始解析1P。\n解析1P完成，正在下载。\n任务完成。\n",
                    stderr="汇总：下载 1，失败 0，已完整 0\n", exit=0,
                    files={"第1集 教程.mp4": range_server_pattern(CONNECTIONS_SIZE)})
        found = run_case(case, program, runner, environment)
        with open(os.path.join(scratch, "ranges.log")) as log:
            bounded = [line.strip() for line in log if not line.strip().endswith("-") and line.strip() != "-"]
        if len(bounded) < 4:
            found.append("the file came in %d ranges, not over four connections: %r" % (len(bounded), bounded))
        return found


def drain(descriptor):
    """Reads a pseudo-terminal until it closes, so the console never blocks."""
    try:
        while os.read(descriptor, 4096):
            pass
    except OSError:
        pass  # the other end closed


def unix_process_of(program, probe, session):
    """The Linux process that runs the Windows program, not the probe that
    names it among its arguments, in this session."""
    name, probe_name = os.path.basename(program).encode(), os.path.basename(probe).encode()
    for entry in os.listdir("/proc"):
        try:
            if os.getsid(int(entry)) != session:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                words = cmdline.read()
            if name in words and probe_name not in words:
                return int(entry)
        except (ValueError, OSError):
            continue  # not a process, or one that has ended
    raise RuntimeError("no process runs " + program)


def run_interrupted(program, probe, runner, environment):
    with tempfile.TemporaryDirectory() as scratch, \
            socket.create_server(("127.0.0.1", 0)) as service:
        result_file = os.path.join(scratch, "result.txt")
        command = runner + [probe, windows_path(result_file), program, "--service",
                            "http://127.0.0.1:%d" % service.getsockname()[1],
                            "https://www.example.com/video/BV1xx", "1", "1", windows_path(scratch) + "\\"]
        controller, console = os.openpty()
        process = subprocess.Popen(command, stdin=console, stdout=console, stderr=console,
                                   env=environment, cwd=scratch, start_new_session=True)
        os.close(console)
        reader = threading.Thread(target=drain, args=(controller,), daemon=True)
        reader.start()
        try:
            service.settimeout(PROGRAM_TIMEOUT_SECONDS)
            connection, _ = service.accept()  # the command line waits for its answer now
            with connection:
                # Wine turns SIGINT into the console's Ctrl-C event.
                os.kill(unix_process_of(program, probe, process.pid), signal.SIGINT)
                process.wait(timeout=PROGRAM_TIMEOUT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(controller)
        if not os.path.exists(result_file):
            return ["the probe wrote no result (exit status %d)" % process.returncode]
        with open(result_file) as result:
            before, after, exit_code = (int(field) for field in result.read().split())
    found = []
    if exit_code == EXIT_PART_FAILED:
        found.append("the command line ended on its own: Ctrl-C never reached it")
    if after != before:
        found.append("the console's code page was %d and is %d after Ctrl-C" % (before, after))
    if before in (0, 65001):
        found.append("the console's code page was %d: no console, or UTF-8 already" % before)
    return found


def main():
    mode, program, probe, runner = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    # Wine gives Windows names to Linux in the locale's encoding.
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    if mode in STREAM_RUNS:
        found = run_streams(mode, program, probe, runner[0], runner[1:], environment)
    elif mode == "connections":
        found = run_connections(program, runner, environment)
    elif mode == "interrupted":
        found = run_interrupted(program, probe, runner, environment)
    else:
        found = run_case(CASES[mode], program, runner, environment)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
