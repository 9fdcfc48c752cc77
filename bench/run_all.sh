#!/usr/bin/env bash
# Every benchmark of the project in one go, against servers started here on
# 127.0.0.1, next to the curl, wget, aria2c and ffmpeg command lines on the
# same files; prints three tables. Builds what it needs with the dev preset.
# About three minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly REPETITIONS=5
readonly REQUEST_MB=50
readonly DOWNLOAD_RUNS=5
# A small and a large file, so peak memory shows whether it grows with the size.
readonly SMALL_MIB=64
readonly LARGE_MIB=1024
# nginx holds each connection of one host to RATE (its units: 16m is 16 MiB/s)
# and of a slow backup host to SLOW_RATE, below the 100 KB/s under which a
# connection counts as stalled; the small file comes from them.
readonly RATE=16m
readonly SLOW_RATE=50k
readonly RATE_RUNS=3
# With the slow host listed first a tool may never finish: it is stopped then.
readonly SLOW_LIMIT_SECONDS=20
# The command line fetches the files from nginx and from the rate-limited host
# over each of these numbers of connections (--connections N, left out while
# the command line has no such option and fetches over one).
readonly CONNECTION_COUNTS=(1 2 4 8)
# A DASH part's two streams, as seconds of a 6.2 Mbit/s video and a 320 kbit/s
# audio: about 200 MB, and a quarter of it to show whether the merge's memory
# grows with the file. Both are copies of one 10 s sample, so cheap to make.
readonly SAMPLE_SECONDS=10
readonly LARGE_PAIR_SECONDS=240
readonly SMALL_PAIR_SECONDS=60
readonly BENCH=build/dev/bench

work=$(mktemp -d)
# Scratch folders of the stages (the scripted server's 50 MB body) land in
# $work, so even a stage stopped midway leaves nothing behind.
export TMPDIR=$work
nginx_pid=
service_pid=
stage_pid=
cleanup() {
  # Each stage runs in a session of its own, so its helpers (the scripted
  # server of http_bench) go with it.
  if [[ -n $stage_pid ]]; then kill -- "-$stage_pid" 2>/dev/null || true; fi
  local pid
  for pid in $nginx_pid $service_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

build() {
  bash scripts/install-deps.sh programs tests
  echo "== building" >&2
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target text_bench progress_bench http_bench download_fetch window_bench \
    site_part_bench pindlewick-cli remux_once dash_fetch >/dev/null
}

readonly CLI=build/dev/app/cli/pindlewick-cli

# The served files are sparse and each download writes one copy at a time;
# keep room for two of the large one.
check_disk_space() {
  local free_kib
  free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((free_kib < 2 * LARGE_MIB * 1024)); then
    echo "need $((2 * LARGE_MIB)) MiB free in $work" >&2
    exit 1
  fi
}

# Runs one command in a session of its own and waits, so a Ctrl-C or a
# failure stops it and everything it started; returns the command's status.
run_stage() {
  setsid "$@" &
  stage_pid=$!
  local status=0
  wait "$stage_pid" || status=$?
  stage_pid=
  return "$status"
}

# Runs COMMAND, which writes OUTPUT, under /usr/bin/time; appends "LABEL
# nanoseconds peak_rss_kib" to $work/FILE. Only the file counts: what a tool
# says (the command line's summary) is not shown, its output is left in
# $work/said for the caller.
timed_run() {
  local file=$1 label=$2 output=$3
  shift 3
  rm -f "$output"
  # Each run starts after the last one's file has reached the disk, so no
  # tool pays for another's write-back.
  sync
  local start end
  start=$(date +%s%N)
  run_stage /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/said" 2>>"$work/tools.log" ||
    { tail -n 5 "$work/tools.log" >&2; echo "$label failed" >&2; exit 1; }
  end=$(date +%s%N)
  [[ -s $output ]] || { echo "nothing in $output from $label" >&2; exit 1; }
  echo "$label $((end - start)) $(<"$work/rss")" >>"$work/$file"
}

# Google Benchmark program NAME with its medians as JSON in $work/NAME.json.
google_benchmark() {
  local name=$1
  shift
  echo "== $name" >&2
  run_stage "$BENCH/$name" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/$name.json" "$@" >/dev/null
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# One nginx, three hosts on ports of their own serving the same files: at
# full speed, at RATE per connection and at SLOW_RATE per connection.
start_nginx() {
  local port rate_port slow_port
  port=$(free_port)
  rate_port=$(free_port)
  slow_port=$(free_port)
  mkdir -p "$work/www"
  cat >"$work/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $work/nginx.pid; error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off; sendfile on;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi; uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
  server { listen 127.0.0.1:$rate_port; root $work/www; limit_rate $RATE; }
  server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate $SLOW_RATE; }
}
CONF
  /usr/sbin/nginx -e "$work/error.log" -p "$work" -c "$work/nginx.conf" &
  nginx_pid=$!
  local attempt
  for attempt in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" 2>/dev/null && break
    ((attempt < 100)) || { echo "nginx did not start" >&2; exit 1; }
    sleep 0.05
  done
  nginx_url="http://127.0.0.1:$port"
  rate_url="http://127.0.0.1:$rate_port"
  slow_url="http://127.0.0.1:$slow_port"
}

# The tests' stand-in parse service, whose part 1 links to the small file,
# part 2 to the large one and part 3 to the small one on the rate-limited
# host, for the command line's whole pipeline.
start_parse_service() {
  coproc service { exec python3 tests/app/parse_service.py --link 1 "$nginx_url/$SMALL_MIB.bin" \
    --link 2 "$nginx_url/$LARGE_MIB.bin" --link 3 "$rate_url/$SMALL_MIB.bin"; }
  service_pid=$service_PID
  local port
  read -r port <&"${service[0]}"
  service_url="http://127.0.0.1:$port"
}

# Where the command line stores part N (the extension comes from the link).
cli_output() { echo "$work/第${1}集 教程.bin"; }

# Sets cli_command to the command line fetching part N through the parse
# service, with the options that follow N.
cli_part_command() {
  cli_command=("$CLI" --service "$service_url" "${@:2}" https://www.example.com/video/BV1 "$1" "$1" "$work/")
}

# Removes OUTPUT after checking that it holds BYTES; LABEL names the tool.
remove_whole() {
  local output=$1 bytes=$2 label=$3
  [[ $(stat -c %s "$output") == "$bytes" ]] || { echo "short file from $label" >&2; exit 1; }
  rm -f "$output"
}

# Fetches one served file to disk with one tool ("cli N": the command line
# over N connections); appends "mib tool nanoseconds peak_rss_kib" to
# $work/download.txt. The command line asks the parse service first and
# names the file itself.
download_once() {
  local tool=$1 mib=$2 output=$work/out.bin url=$nginx_url/$2.bin options
  local -a command option
  case $tool in
    downloadFile) command=("$BENCH/download_fetch" "$output" "$url") ;;
    cli*)
      local part=$((mib == SMALL_MIB ? 1 : 2))
      output=$(cli_output "$part")
      options=$(connections_option "${tool#cli }")
      read -r -a option <<<"$options"
      cli_part_command "$part" "${option[@]}"
      command=("${cli_command[@]}")
      ;;
    curl) command=(curl -s -o "$output" "$url") ;;
    wget) command=(wget -q -O "$output" "$url") ;;
  esac
  timed_run download.txt "$mib $tool" "$output" "${command[@]}"
  remove_whole "$output" $((mib << 20)) "$tool"
}

download_benchmark() {
  echo "== downloadFile, the command line, curl and wget: $SMALL_MIB and $LARGE_MIB MiB to disk" >&2
  local run mib tool count
  local -a tools=(downloadFile)
  for count in "${CONNECTION_COUNTS[@]}"; do tools+=("cli $count"); done
  tools+=(curl wget)
  # The tools take turns, so a slow moment of the machine hits all of them.
  for run in $(seq "$DOWNLOAD_RUNS"); do
    for mib in "$SMALL_MIB" "$LARGE_MIB"; do
      for tool in "${tools[@]}"; do
        download_once "$tool" "$mib"
      done
    done
  done
}

# The window downloads the large file in one batch, over its default
# connections and over the most the command line's rows use; appends
# "connections longest_stall_ms window_thread_cpu_percent" to $work/window.txt.
window_benchmark() {
  echo "== the window during a $LARGE_MIB MiB download" >&2
  local run count used stall cpu saved
  for run in $(seq "$DOWNLOAD_RUNS"); do
    # "" leaves the count to the window.
    for count in "" "${CONNECTION_COUNTS[-1]}"; do
      sync
      run_stage "$BENCH/window_bench" "$nginx_url/$LARGE_MIB.bin" ${count:+"$count"} >"$work/window_run.txt"
      read -r used stall cpu saved <"$work/window_run.txt"
      [[ $saved == $((LARGE_MIB << 20)) ]] || { echo "short file from the window" >&2; exit 1; }
      echo "$used $stall $cpu" >>"$work/window.txt"
    done
  done
}

# The option that asks the command line for COUNT connections; none while it
# has no such option, when it fetches over one.
connections_option() {
  local count=$1
  if "$CLI" --help 2>&1 | grep -q -- --connections; then
    echo "--connections $count"
  elif ((count != 1)); then
    echo "the command line has no --connections for $count connections" >&2
    exit 1
  fi
}

# The small file from the host that holds each connection to RATE: curl (one
# connection), aria2c -x4 -s4 and the command line with each count of
# CONNECTION_COUNTS; "tool nanoseconds peak_rss_kib" lines in $work/rate.txt.
rate_benchmark() {
  echo "== $SMALL_MIB MiB at $RATE per connection: curl, aria2c -x4 -s4 and the command line" >&2
  local run count url=$rate_url/$SMALL_MIB.bin output=$work/out.bin bytes=$((SMALL_MIB << 20))
  local options
  local -a option
  for run in $(seq "$RATE_RUNS"); do
    timed_run rate.txt curl "$output" curl -s -o "$output" "$url"
    remove_whole "$output" "$bytes" curl
    timed_run rate.txt aria2c "$output" aria2c --no-conf -q -x4 -s4 -d "$work" -o out.bin "$url"
    remove_whole "$output" "$bytes" aria2c
    for count in "${CONNECTION_COUNTS[@]}"; do
      options=$(connections_option "$count")
      read -r -a option <<<"$options"
      cli_part_command 3 "${option[@]}"
      timed_run rate.txt "ours $count" "$(cli_output 3)" "${cli_command[@]}"
      remove_whole "$(cli_output 3)" "$bytes" "ours $count"
    done
  done
}

# Runs COMMAND, which stores OUTPUT, for at most SLOW_LIMIT_SECONDS; appends
# "LABEL nanoseconds" to $work/slow.txt when it finishes, or else "LABEL -
# BYTES", what OUTPUT.part holds (0 without one).
slow_backup_once() {
  local label=$1 output=$2 status=0
  shift 2
  rm -f "$output" "$output.part" "$output.part.meta"
  sync
  local start end
  start=$(date +%s%N)
  run_stage timeout "$SLOW_LIMIT_SECONDS" "$@" >/dev/null 2>>"$work/tools.log" || status=$?
  end=$(date +%s%N)
  if ((status == 0)); then
    remove_whole "$output" $((SMALL_MIB << 20)) "$label"
    echo "$label $((end - start))" >>"$work/slow.txt"
  elif ((status == 124)); then
    local part_bytes=0
    [[ -f $output.part ]] && part_bytes=$(stat -c %s "$output.part")
    echo "$label - $part_bytes" >>"$work/slow.txt"
  else
    echo "$label failed ($status)" >&2
    exit 1
  fi
  rm -f "$output" "$output.part" "$output.part.meta" "$output.aria2"
}

# The slow host listed before the rate-limited one: ours through the window's
# link loop, and aria2c -x4 -s4 given the same two links. One run each.
slow_backup_benchmark() {
  echo "== the same file, a slow backup host ($SLOW_RATE) listed first: ours and aria2c" >&2
  local slow=$slow_url/$SMALL_MIB.bin fast=$rate_url/$SMALL_MIB.bin output=$work/out.bin
  slow_backup_once ours "$output" "$BENCH/download_fetch" "$output" "$slow" "$fast"
  slow_backup_once aria2c "$output" aria2c --no-conf -q -x4 -s4 -d "$work" -o out.bin "$slow" "$fast"
}

# nginx serves both files, made once and sparse, to the window and the tools.
downloads() {
  truncate -s "${SMALL_MIB}M" "$work/www/$SMALL_MIB.bin"
  truncate -s "${LARGE_MIB}M" "$work/www/$LARGE_MIB.bin"
  start_parse_service
  window_benchmark
  download_benchmark
  rate_benchmark
  slow_backup_benchmark
  rm -f "$work/www/"*.bin
}

# ffmpeg's mp4 muxer in the site's layout, as the remuxer's tests use it: one
# track, an index after the moov, fragments starting at key frames (every 2 s)
# with their data counted from their moof.
readonly SITE_LAYOUT=(-f mp4 -movflags +frag_keyframe+default_base_moof+global_sidx+empty_moov)

# The streams of pair NAME (SECONDS long) in $work/www, copies of the
# samples one after another; appends "NAME bytes" to $work/pairs.txt.
make_stream_pair() {
  local name=$1 copies=$(($2 / SAMPLE_SECONDS))
  ffmpeg -v error -y -stream_loop $((copies - 1)) -i "$work/sample_video.mp4" -c copy "${SITE_LAYOUT[@]}" \
    "$work/www/$name.video.m4s"
  ffmpeg -v error -y -stream_loop $((copies - 1)) -i "$work/sample_audio.mp4" -c copy -frag_duration 2000000 \
    "${SITE_LAYOUT[@]}" "$work/www/$name.audio.m4s"
  echo "$name $(($(stat -c %s "$work/www/$name.video.m4s") + $(stat -c %s "$work/www/$name.audio.m4s")))" \
    >>"$work/pairs.txt"
}

# An H.264 sample of noisy test pictures, so the encoder spends the whole bit
# rate, and an AAC sample of noise; ultrafast keeps it to a few seconds.
make_stream_pairs() {
  echo "== making the DASH streams with ffmpeg" >&2
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$SAMPLE_SECONDS,noise=alls=60:allf=t" \
    -c:v libx264 -preset ultrafast -b:v 6200k -maxrate 6200k -bufsize 12M -g 50 -sc_threshold 0 \
    -pix_fmt yuv420p "$work/sample_video.mp4"
  ffmpeg -v error -y -f lavfi -i "anoisesrc=sample_rate=48000:color=pink:amplitude=0.2:duration=$SAMPLE_SECONDS" \
    -ac 2 -c:a aac -b:a 320k "$work/sample_audio.mp4"
  make_stream_pair small "$SMALL_PAIR_SECONDS"
  make_stream_pair large "$LARGE_PAIR_SECONDS"
  rm -f "$work/sample_"*.mp4
}

# Our remuxer and ffmpeg's stream copy (moov first, as ours) merge each pair;
# "pair tool nanoseconds peak_rss_kib" lines in $work/remux.txt.
remux_benchmark() {
  echo "== merging the DASH streams: ours and ffmpeg -c copy" >&2
  local run pair video audio output=$work/merged.mp4
  for run in $(seq "$DOWNLOAD_RUNS"); do
    for pair in small large; do
      video=$work/www/$pair.video.m4s
      audio=$work/www/$pair.audio.m4s
      timed_run remux.txt "$pair ours" "$output" "$BENCH/remux_once" "$video" "$audio" "$output"
      timed_run remux.txt "$pair ffmpeg" "$output" \
        ffmpeg -v error -y -i "$video" -i "$audio" -map 0 -map 1 -c copy -movflags +faststart "$output"
    done
  done
  rm -f "$output"
}

# The large pair's DASH part from nginx: both streams downloaded, then merged
# (dash_fetch), beside one curl fetching the same two URLs one after the other
# over one connection; "tool nanoseconds peak_rss_kib" lines in $work/dash.txt,
# and our part's "downloads_ms merge_ms" in $work/dash_phases.txt.
dash_benchmark() {
  echo "== a DASH part from nginx: ours (download + merge) and curl (download)" >&2
  local run video=$nginx_url/large.video.m4s audio=$nginx_url/large.audio.m4s video_size audio_size
  video_size=$(stat -c %s "$work/www/large.video.m4s")
  audio_size=$(stat -c %s "$work/www/large.audio.m4s")
  for run in $(seq "$DOWNLOAD_RUNS"); do
    timed_run dash.txt ours "$work/part.mp4" \
      "$BENCH/dash_fetch" "$video" "$video_size" "$audio" "$audio_size" "$work/part.mp4"
    cat "$work/said" >>"$work/dash_phases.txt"
    rm -f "$work/part.mp4"
    timed_run dash.txt curl "$work/curl.video" \
      curl -s -o "$work/curl.video" -o "$work/curl.audio" "$video" "$audio"
    [[ $(stat -c %s "$work/curl.video") == "$video_size" && $(stat -c %s "$work/curl.audio") == "$audio_size" ]] ||
      { echo "short file from curl" >&2; exit 1; }
    rm -f "$work/curl.video" "$work/curl.audio"
  done
}

# The DASH part's streams, made once and served by nginx.
dash_parts() {
  make_stream_pairs
  remux_benchmark
  dash_benchmark
  rm -f "$work/www/"*.m4s
}

# The built-in resolver against the fixture site: "median_ms first_part_ms"
# per run in $work/site.txt.
site_benchmark() {
  echo "== the built-in resolver, per part" >&2
  local run
  for run in $(seq "$REPETITIONS"); do
    run_stage "$BENCH/site_part_bench" >>"$work/site.txt"
  done
}

started=$(date +%s)
build
check_disk_space
google_benchmark text_bench
google_benchmark progress_bench
google_benchmark http_bench --benchmark_filter="/$REQUEST_MB/"
site_benchmark
start_nginx
downloads
dash_parts
python3 bench/bench_table.py "$work" "$REQUEST_MB" "$SMALL_MIB" "$LARGE_MIB" "$RATE" "$SLOW_RATE" \
  "$SLOW_LIMIT_SECONDS"
echo "total: $(($(date +%s) - started)) s on $(nproc) cores"
