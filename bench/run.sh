#!/usr/bin/env bash
# Measures both builds of dictorn, the one that ships (on musl) and
# dictorn-glibc, beside two floor programs (a static C program that writes
# one line, built on glibc and on musl) in one run, and writes the figures as
# a table and two plots into the build folder: $BUILD/bench/results.md,
# instructions.svg, rebuild.svg.
#
#   make bench                    # build folder "build"
#   make bench BUILD=build-bench  # another build folder
#
# Figures: instructions per run (callgrind), wall time (alternated runs),
# peak resident memory, index rebuild speed beside `wc -l`, CGI throughput
# through lighttpd with wrk, and how the costs grow with the quote file.
# This is a measurement, never a test: nothing here fails on a slow figure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

# Runs of each program for the wall time, and seconds of wrk per program.
wall_runs=${BENCH_WALL_RUNS:-1000}
wrk_rounds=${BENCH_WRK_ROUNDS:-10}
wrk_seconds=${BENCH_WRK_SECONDS:-1}

# --- tools ------------------------------------------------------------------
scripts/deps.sh --install bench
export PATH=$PATH:/usr/sbin  # lighttpd

# --- builds -----------------------------------------------------------------
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target dictorn >/dev/null
if ! cmake --build "$build" --target dictorn_glibc >/dev/null 2>&1; then
  echo "bench: $build ships the program on glibc (musl missing or" \
    "DICTORN_MUSL=OFF); the bench compares it with the musl build" >&2
  exit 1
fi
out=$build/bench
work=$out/work
rm -rf "$work"
mkdir -p "$work"
gcc -O2 -static -o "$out/floor" bench/floor.c
musl-gcc -O2 -static -o "$out/floor-musl" bench/floor.c
gcc -O2 -o "$out/make_quotes" bench/make_quotes.c
gcc -O2 -o "$out/spawn_time" bench/spawn_time.c
gcc -O2 -o "$out/peak_rss" bench/peak_rss.c

# The environments of the runs. Both programs of a comparison run in the
# same one, since glibc's start-up reads the whole environment. A console run
# is a user's: in another directory, with a PATH. A page-mode run is started
# as a web server starts a CGI program: in the program's directory, with the
# request's variables and the console's PATH: lighttpd passes none, but
# other servers do, and every PATH directory is a place the file search
# looks in (the dearer case).
console_env=(env -i PATH=/usr/bin:/bin HOME=/root LANG=C TERM=dumb)
page_variables=(PATH=/usr/bin:/bin GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1
                REQUEST_METHOD=GET SCRIPT_NAME=/cgi-bin/dictorn
                QUERY_STRING=next=7 SERVER_NAME=127.0.0.1 SERVER_PORT=80
                REMOTE_ADDR=127.0.0.1)
# Usage: page_env_in DIR: sets page_env to run there, and api_env to run
# there as a request of the quote API (the same request with a path).
page_env_in() {
  page_env=(env -i -C "$1" "${page_variables[@]}")
  api_env=(env -i -C "$1" "${page_variables[@]}" PATH_INFO=/quote/7)
  api_daily_env=(env -i -C "$1" "${page_variables[@]}" PATH_INFO=/daily)
}

# One folder per quote file and mode: both programs (they share the index),
# both floors, the quotes, and in page mode the configuration file. The
# first run builds the index.
# Usage: install DIR QUOTES MODE
install_dir() {
  local dir=$1 quotes=$2 mode=$3
  mkdir -p "$dir"
  cp "$build/dictorn" "$build/dictorn-glibc" "$out/floor" "$out/floor-musl" \
    "$dir/"
  ln -f "$quotes" "$dir/dictorn.txt"
  if [ "$mode" = page ]; then
    echo "cgiserver /cgi-bin/dictorn" >"$dir/dictorn32.conf"
  fi
  "$dir/dictorn" >/dev/null || true
}

echo "generating quote files"
for n in 10 1000 10000 100000 1000000; do
  "$out/make_quotes" $n >"$work/quotes-$n.txt"
done
for n in 10 1000 10000 100000 1000000; do
  install_dir "$work/console-$n" "$work/quotes-$n.txt" console
  install_dir "$work/page-$n" "$work/quotes-$n.txt" page
done

# The file the four programs are compared on: 10,000 quotes.
compared=10000

load_start=$(cut -d' ' -f1 /proc/loadavg)

# --- instructions per run ---------------------------------------------------
# Usage: instructions ENV-ARRAY-NAME PROGRAM ARGS...
instructions() {
  local -n environment=$1
  shift
  local file=$work/callgrind.out
  "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file="$file" \
    "$@" >/dev/null 2>&1 || true
  awk '/^(summary|totals):/ {print $2; exit}' "$file"
}

# The four programs measured, as they are named in each folder: the program
# that ships, the glibc one, and the two floors.
programs=(dictorn dictorn-glibc floor floor-musl)

echo "counting instructions"
declare -A ir
for n in 10 1000 100000 1000000; do
  ir[console-$n]=$(instructions console_env "$work/console-$n/dictorn" 7)
  page_env_in "$work/page-$n"
  ir[page-$n]=$(instructions page_env "$work/page-$n/dictorn")
  ir[api-$n]=$(instructions api_env "$work/page-$n/dictorn")
done
page_env_in "$work/page-$compared"
for p in "${programs[@]}"; do
  ir[$p-console]=$(instructions console_env "$work/console-$compared/$p" 7)
  ir[$p-page]=$(instructions page_env "$work/page-$compared/$p")
  ir[$p-api]=$(instructions api_env "$work/page-$compared/$p")
  ir[$p-daily]=$(instructions api_daily_env "$work/page-$compared/$p")
done
# /random?minLength=140 fits almost no quote of the bench file: every such
# request makes the pass over the file.
api_pass_env=(env -i -C "$work/page-100000"
              "${page_variables[@]/QUERY_STRING=*/QUERY_STRING=minLength=140}"
              PATH_INFO=/random)
ir[api-pass]=$(instructions api_pass_env "$work/page-100000/dictorn")

# --- wall time, processor time, page faults, system calls ------------------
# spawn_time prints per command: median wall time, fastest, median processor
# time (user + system), all in seconds. The four programs take turns.
echo "timing $wall_runs runs of each program"
declare -A wall cpu
# Usage: timed MODE ENV-ARRAY-NAME DIR ARGS...
timed() {
  local mode=$1 dir=$3
  local -n environment=$2
  shift 3
  local commands=() p k=0
  for p in "${programs[@]}"; do
    commands+=("$dir/$p" "$@" ::)
  done
  local t=($("${environment[@]}" "$out/spawn_time" "$wall_runs" \
    "${commands[@]:0:${#commands[@]}-1}"))
  for p in "${programs[@]}"; do
    wall[$p-$mode]=${t[k]} cpu[$p-$mode]=${t[k + 2]}
    k=$((k + 3))
  done
}
timed console console_env "$work/console-$compared" 7
timed page page_env "$work/page-$compared"
timed api api_env "$work/page-$compared"

# /random with a length filter, beside a plain one: median and slowest of
# 100 runs each. maxLength=70 fits about one quote in nine of the bench
# file, so most requests find one among their draws and some make the pass
# over the file; minLength=140 fits almost none, so every request makes it.
filtered_runs=100
declare -A filtered
for query in "" maxLength=70 minLength=140; do
  t=($(env -i -C "$work/page-100000" "${page_variables[@]/QUERY_STRING=*/QUERY_STRING=$query}" \
    PATH_INFO=/random "$out/spawn_time" "$filtered_runs" -w \
    "$work/page-100000/dictorn"))
  filtered[median-$query]=${t[0]} filtered[worst-$query]=${t[3]}
done

# The console's filters on the same file, beside a plain random console
# run: the bench's quotes take two to four console lines, so --max-lines 2
# fits some (most runs find one among their draws) and --max-lines 1 almost
# none (every run makes the pass, laying out each quote).
declare -A console_filtered
for option in "" "--max-lines 2" "--max-lines 1"; do
  # shellcheck disable=SC2086 # the option's words
  t=($("${console_env[@]}" "$out/spawn_time" "$filtered_runs" -w \
    "$work/console-100000/dictorn" $option))
  console_filtered[median-$option]=${t[0]} console_filtered[worst-$option]=${t[3]}
done
ir[console-pass]=$(instructions console_env "$work/console-100000/dictorn" \
  --max-lines 1)

# --import of Debian's fortunes-min collections (their three files in one),
# where the package is installed: instructions and the median of 20 runs.
fortunes=/usr/share/games/fortunes
if [ -f "$fortunes/fortunes" ]; then
  cat "$fortunes/fortunes" "$fortunes/literature" "$fortunes/riddles" \
    >"$work/fortunes-min.txt"
  ir[import]=$(instructions console_env "$work/console-100000/dictorn" \
    --import "$work/fortunes-min.txt")
  t=($("${console_env[@]}" "$out/spawn_time" 20 -w \
    "$work/console-100000/dictorn" --import "$work/fortunes-min.txt"))
  import_time=${t[0]}
fi

# Usage: time_v FIELD ENV-ARRAY-NAME PROGRAM ARGS...: a field of time -v.
time_v() {
  local field=$1
  local -n environment=$2
  shift 2
  { "${environment[@]}" /usr/bin/time -v "$@" 2>&1 >/dev/null || true; } |
    awk -F: -v field="$field" '$1 ~ field {gsub(/ /, "", $2); print $2}'
}
# Usage: peak_rss ENV-ARRAY-NAME PROGRAM ARGS...: the peak resident memory
# of one run, from the process itself (bench/peak_rss.c says why not time -v).
peak_rss() {
  local -n environment=$1
  shift
  "${environment[@]}" "$out/peak_rss" "$@"
}
# Usage: median_of_11 COMMAND...: the median of 11 runs' figure. Both move
# from run to run: the faults by one or two with the stack's place, the
# peak memory with the pages of the program's file that the kernel maps
# around each one touched.
median_of_11() {
  for _ in $(seq 11); do
    "$@"
  done | sort -n | sed -n 6p
}
declare -A rss faults calls
for p in "${programs[@]}"; do
  rss[$p-console]=$(median_of_11 peak_rss console_env \
    "$work/console-$compared/$p" 7)
  rss[$p-page]=$(median_of_11 peak_rss page_env "$work/page-$compared/$p")
  faults[$p-console]=$(median_of_11 time_v "Minor" console_env \
    "$work/console-$compared/$p" 7)
  faults[$p-page]=$(median_of_11 time_v "Minor" page_env \
    "$work/page-$compared/$p")
done

# Usage: syscalls ENV-ARRAY-NAME PROGRAM ARGS...: system calls of one run.
syscalls() {
  local -n environment=$1
  shift
  { "${environment[@]}" strace -f -c -o /dev/stderr "$@" 2>&1 >/dev/null ||
      true; } | awk '$NF == "total" {print $4}'
}
for p in "${programs[@]}"; do
  calls[$p-console]=$(syscalls console_env "$work/console-$compared/$p" 7)
  calls[$p-page]=$(syscalls page_env "$work/page-$compared/$p")
  calls[$p-api]=$(syscalls api_env "$work/page-$compared/$p")
done

# --- index rebuild ----------------------------------------------------------
echo "timing index rebuilds"
rebuild_runs=${BENCH_REBUILD_RUNS:-5}
declare -A rebuild wc_seconds bytes
for n in 10000 100000 1000000; do
  install_dir "$work/rebuild-page-$n" "$work/quotes-$n.txt" page
  install_dir "$work/rebuild-console-$n" "$work/quotes-$n.txt" console
  bytes[$n]=$(stat -c %s "$work/quotes-$n.txt")
  t=($("${console_env[@]}" "$out/spawn_time" "$rebuild_runs" \
    -u "$work/rebuild-page-$n/dictorn.ndx" "$work/rebuild-page-$n/dictorn" \
    :: -u "$work/rebuild-console-$n/dictorn.ndx" \
    "$work/rebuild-console-$n/dictorn" \
    :: /usr/bin/wc -l "$work/quotes-$n.txt"))
  rebuild[page-$n]=${t[0]} rebuild[console-$n]=${t[3]} wc_seconds[$n]=${t[6]}
done

# --- CGI throughput ---------------------------------------------------------
echo "measuring CGI throughput ($wrk_rounds rounds of ${wrk_seconds}s each)"
www=$work/www
mkdir -p "$www/cgi-bin"
cp "$build/dictorn" "$build/dictorn-glibc" "$out/floor" "$out/floor-musl" \
  "$www/cgi-bin/"
ln -f "$work/quotes-100000.txt" "$www/cgi-bin/dictorn.txt"
echo "cgiserver /cgi-bin/dictorn" >"$www/cgi-bin/dictorn32.conf"
"$www/cgi-bin/dictorn" >/dev/null || true
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
port=
for candidate in $(seq 18080 18119); do
  sed -e "s|@WWW@|$www|" -e "s|@PORT@|$candidate|" -e "s|@WORK@|$work|" \
    bench/lighttpd.conf >"$work/lighttpd.conf"
  lighttpd -D -f "$work/lighttpd.conf" &
  server_pid=$!
  for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      port=$candidate
      break 2
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  stop_server
  server_pid=
done
if [ -z "$port" ]; then
  echo "bench: lighttpd did not start; see $work/lighttpd.err" >&2
  exit 1
fi
# Requests per second over all rounds: all requests / all seconds.
wrk_once() {
  wrk -t1 -c4 -d"${wrk_seconds}s" "http://127.0.0.1:$port/cgi-bin/$2" |
    awk -v who="$1" '/requests in/ {n = $1; s = $4; sub(/s,?$/, "", s)}
      /Non-2xx|Socket errors/ {bad = 1}
      END {print who, n, s, bad + 0}'
}
for _ in $(seq "$wrk_rounds"); do
  for p in "${programs[@]}"; do
    wrk_once "$p" "$p?next=7"
  done
done >"$work/wrk.txt"
stop_server
server_pid=
trap - EXIT
declare -A rps
for p in "${programs[@]}"; do
  rps[$p]=$(awk -v p="$p" '$1 == p {n += $2; s += $3} END {print n / s}' \
    "$work/wrk.txt")
done
errors=$(awk '{bad += $4} END {print bad + 0}' "$work/wrk.txt")

# --- table ------------------------------------------------------------------
results=$out/results.md
{
  # Every figure of the four programs, as "kind-program-mode value" lines.
  for k in "${!ir[@]}"; do echo "ir-$k ${ir[$k]}"; done
  for k in "${!wall[@]}"; do echo "wall-$k ${wall[$k]}"; done
  for k in "${!cpu[@]}"; do echo "cpu-$k ${cpu[$k]}"; done
  for k in "${!rss[@]}"; do echo "rss-$k ${rss[$k]}"; done
  for k in "${!faults[@]}"; do echo "faults-$k ${faults[$k]}"; done
  for k in "${!calls[@]}"; do echo "calls-$k ${calls[$k]}"; done
  for k in "${!rps[@]}"; do echo "rps-$k-cgi ${rps[$k]}"; done
} >"$work/figures.txt"
{
  echo "| Figure | dictorn (musl) | dictorn-glibc | glibc floor | musl floor | musl / glibc floor | musl / musl floor | glibc / glibc floor | goal |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
  awk -v errors="$errors" '
    { v[$1] = $2 }
    function mark(ok) { return ok ? "met" : "NOT MET" }
    function at(kind, program, mode) { return v[kind "-" program "-" mode] }
    # One row: the four programs, then the musl program against both floors
    # and the glibc program against its own.
    function row(name, kind, mode, format, scale, goal,   m, g, fg, fm, f) {
      m = at(kind, "dictorn", mode); g = at(kind, "dictorn-glibc", mode)
      fg = at(kind, "floor", mode); fm = at(kind, "floor-musl", mode)
      f = "| %s | " format " | " format " | " format " | " format
      f = f " | %.3f | %.3f | %.3f | %s |\n"
      printf f, name, m * scale, g * scale, fg * scale, fm * scale, m / fg,
        m / fm, g / fg, goal
    }
    # The musl program against both floors, the glibc one against its own.
    function wall_goal(mode,   m, g) {
      m = at("wall", "dictorn", mode); g = at("wall", "dictorn-glibc", mode)
      return sprintf("musl <= 0.55 / <= 1.15: %s / %s; glibc <= 1.1: %s",
        mark(m <= 0.55 * at("wall", "floor", mode)),
        mark(m <= 1.15 * at("wall", "floor-musl", mode)),
        mark(g <= 1.1 * at("wall", "floor", mode)))
    }
    function both_at_most(kind, mode, limit) {
      return mark(at(kind, "dictorn", mode) <= limit &&
                  at(kind, "dictorn-glibc", mode) <= limit)
    }
    function ratio(kind, program, mode) {
      return at(kind, program, mode) / at(kind, "floor", mode)
    }
    function api_goal(kind, mode,   ok, p) {
      ok = 1
      for (p in programs) {
        ok = ok && at(kind, programs[p], mode) <= at(kind, programs[p], "page")
      }
      return "<= page-mode run: " mark(ok)
    }
    function rss_goal(mode) {
      return sprintf("musl <= 500 KiB: %s; glibc <= floor + 512 KiB: %s",
        mark(at("rss", "dictorn", mode) <= 500),
        mark(at("rss", "dictorn-glibc", mode) <= at("rss", "floor", mode) + 512))
    }
    END {
      programs[1] = "dictorn"; programs[2] = "dictorn-glibc"
      row("Instructions, console run (`dictorn 7`)", "ir", "console", "%d", 1,
        "<= 40,000: " both_at_most("ir", "console", 40000))
      row("Instructions, page-mode run (next=7)", "ir", "page", "%d", 1,
        "<= 50,000: " both_at_most("ir", "page", 50000))
      row("Instructions, API request (/quote/7)", "ir", "api", "%d", 1,
        api_goal("ir", "api"))
      row("Instructions, API request (/daily)", "ir", "daily", "%d", 1,
        api_goal("ir", "daily"))
      row("Wall time, console run (median)", "wall", "console", "%.0f us", 1e6,
        wall_goal("console"))
      row("Wall time, page-mode run (median)", "wall", "page", "%.0f us", 1e6,
        wall_goal("page"))
      row("Wall time, API request /quote/7 (median)", "wall", "api", "%.0f us",
        1e6, sprintf("<= page-mode ratio + 0.02: %s",
        mark(ratio("wall", "dictorn", "api") <= ratio("wall", "dictorn", "page") + 0.02 &&
             ratio("wall", "dictorn-glibc", "api") <= ratio("wall", "dictorn-glibc", "page") + 0.02)))
      row("Processor time, console run (median)", "cpu", "console", "%.0f us",
        1e6, "")
      row("Processor time, page-mode run (median)", "cpu", "page", "%.0f us",
        1e6, "")
      row("Peak resident memory (median of 11), console run", "rss", "console", "%d KiB", 1,
        rss_goal("console"))
      row("Peak resident memory (median of 11), page-mode run", "rss", "page", "%d KiB", 1,
        rss_goal("page"))
      row("Page faults (median of 11), console run", "faults", "console", "%d",
        1, "")
      row("Page faults (median of 11), page-mode run", "faults", "page", "%d",
        1, "")
      row("System calls, console run", "calls", "console", "%d", 1, "")
      row("System calls, page-mode run", "calls", "page", "%d", 1, "")
      row("System calls, API request (/quote/7)", "calls", "api", "%d", 1, "")
      row("CGI throughput, lighttpd + wrk, 4 connections", "rps", "cgi",
        "%.0f req/s", 1, sprintf("musl >= 0.95 musl floor, glibc >= 0.95 glibc floor: %s, %s%s",
        mark(at("rps", "dictorn", "cgi") >= 0.95 * at("rps", "floor-musl", "cgi")),
        mark(ratio("rps", "dictorn-glibc", "cgi") >= 0.95),
        errors ? " (wrk saw errors)" : ""))
    }' "$work/figures.txt"
  echo
  echo "| Index rebuild of | MB | page mode | console mode | \`wc -l\` | page / wc -l speed | console / page time |"
  echo "|---|---:|---:|---:|---:|---:|---|"
  for n in 10000 100000 1000000; do
    awk -v n="$n" -v b="${bytes[$n]}" -v p="${rebuild[page-$n]}" \
        -v c="${rebuild[console-$n]}" -v w="${wc_seconds[$n]}" '
      function mark(ok) { return ok ? "met" : "NOT MET" }
      BEGIN {
        mb = b / 1e6
        goal = n == 1000000 ? sprintf(" (goals: >= 0.60 %s, <= 2 %s)", mark(w / p >= 0.6), mark(c / p <= 2)) : ""
        printf "| %d lines | %.1f | %.4f s, %.0f MB/s | %.4f s, %.0f MB/s | %.4f s, %.0f MB/s | %.2f | %.2f%s |\n", n, mb, p, mb / p, c, mb / c, w, mb / w, w / p, c / p, goal
      }'
  done
  echo
  echo "| /random on 100,000 quotes (dictorn, musl), $filtered_runs runs | median | slowest |"
  echo "|---|---:|---:|"
  for query in "" maxLength=70 minLength=140; do
    awk -v q="$query" -v m="${filtered[median-$query]}" \
        -v w="${filtered[worst-$query]}" \
      'BEGIN { printf "| %s | %.0f us | %.0f us |\n", q == "" ? "no filter" : "?" q, m * 1e6, w * 1e6 }'
  done
  printf "| Instructions of /random?minLength=140 (the pass over the file) | %s | |\n" "${ir[api-pass]}"
  echo
  echo "| Console run on 100,000 quotes (dictorn, musl), $filtered_runs runs | median | slowest |"
  echo "|---|---:|---:|"
  for option in "" "--max-lines 2" "--max-lines 1"; do
    awk -v o="$option" -v m="${console_filtered[median-$option]}" \
        -v w="${console_filtered[worst-$option]}" \
      'BEGIN { printf "| %s | %.0f us | %.0f us |\n", o == "" ? "no filter" : "`" o "`", m * 1e6, w * 1e6 }'
  done
  printf "| Instructions of \`--max-lines 1\` (the pass over the file) | %s | |\n" "${ir[console-pass]}"
  if [ -n "${ir[import]:-}" ]; then
    awk -v m="$import_time" -v i="${ir[import]}" 'BEGIN {
      printf "\n--import of fortunes-min (its three files in one): %s instructions, %.1f ms (median of 20)\n", i, m * 1e3 }'
  fi
  echo
  echo "| Quotes in the file (dictorn, musl) | 10 | 1,000 | 100,000 | 1,000,000 |"
  echo "|---|---:|---:|---:|---:|"
  printf "| Instructions, console run | %s | %s | %s | %s |\n" \
    "${ir[console-10]}" "${ir[console-1000]}" "${ir[console-100000]}" \
    "${ir[console-1000000]}"
  printf "| Instructions, page-mode run | %s | %s | %s | %s |\n" \
    "${ir[page-10]}" "${ir[page-1000]}" "${ir[page-100000]}" \
    "${ir[page-1000000]}"
  printf "| Instructions, API request (/quote/7) | %s | %s | %s | %s |\n" \
    "${ir[api-10]}" "${ir[api-1000]}" "${ir[api-100000]}" \
    "${ir[api-1000000]}"
  echo
  echo "dictorn: the program that ships, built on musl; dictorn-glibc: the same"
  echo "sources built on glibc, static. Floors: bench/floor.c, which writes one"
  echo "line and exits 1, built with \`gcc -O2 -static\` (glibc) and"
  echo "\`musl-gcc -O2 -static\` (musl)."
  echo "The four programs are compared on the file of $compared quotes."
  echo "Console runs: environment \`${console_env[*]:2}\`, run from the"
  echo "repository. Page-mode runs: environment \`${page_variables[*]}\`,"
  echo "run from the program's directory (as lighttpd runs a CGI program)."
  echo "API requests: the page-mode environment with PATH_INFO=/quote/7 (or"
  echo "/daily); the floors run in that environment too."
  echo "Instructions: valgrind --tool=callgrind. Peak resident memory: the"
  echo "process's VmHWM as it exits (bench/peak_rss.c); page faults: time -v."
  echo "Wall and processor time: $wall_runs runs of each, the four programs in turn, spawned and"
  echo "waited for as a web server does; processor time is the child's user +"
  echo "system time. Rebuild: median of $rebuild_runs runs, index removed before"
  echo "each, quote file in the page cache. CGI: wrk -t1 -c4, $wrk_rounds"
  echo "alternated rounds of ${wrk_seconds}s per program."
  echo "Machine: $(nproc) processors; load average $load_start at the start,"
  echo "$(cut -d' ' -f1 /proc/loadavg) at the end."
} >"$results"

# --- plots ------------------------------------------------------------------
{
  for n in 10 1000 100000 1000000; do
    echo "$n ${ir[console-$n]} ${ir[page-$n]} ${ir[floor-page]}" \
      "${ir[floor-musl-page]}"
  done
} >"$out/instructions.dat"
{
  for n in 10000 100000 1000000; do
    echo "$n ${rebuild[page-$n]} ${rebuild[console-$n]} ${wc_seconds[$n]}"
  done
} >"$out/rebuild.dat"
gnuplot -e "data='$out/instructions.dat'; output='$out/instructions.svg'" \
  bench/instructions.gp
gnuplot -e "data='$out/rebuild.dat'; output='$out/rebuild.svg'" \
  bench/rebuild.gp

cat "$results"
echo
echo "written: $results, $out/instructions.svg, $out/rebuild.svg"
