#!/usr/bin/env bash
# Figures for publishing under trouble, with the built kelcli, kelsim and a
# Mosquitto on loopback:
#   resolver  the broker's name answered after 3 s by a name server of our own
#             (tests' kel_resolver_sandbox under unshare; needs user
#             namespaces), the broker away, one sensor at 4 readings/s: the
#             largest gap between consecutive reading events;
#   restarts  three sensors at 4 readings/s each, the broker stopped and
#             started again five times: readings sent (reading events),
#             logged (.kel records), delivered (to a subscriber with a
#             persistent session), gaps and duplicates by (topic, run, seq);
#   acl       a broker whose access list refuses the readings: what the user
#             sees (stderr and the exit code).
# Usage: scripts/measure-publishing.sh [resolver|restarts|acl|all] [BUILD_DIR]
#        (default all; build: the tree scripts/demo.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
build="${2:-build}"
bin="$build/bin"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for f in "$work"/*.pid; do [ -e "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

broker_conf() {  # port [acl]
  {
    echo "listener $1 127.0.0.1"
    echo "allow_anonymous true"
    echo "persistence true"
    echo "persistence_location $work/"
    if [ "$(id -u)" -eq 0 ]; then echo "user root"; fi
    if [ -n "${2:-}" ]; then echo "acl_file $2"; fi
  } > "$work/mosquitto.conf"
}

start_broker() {
  mosquitto -c "$work/mosquitto.conf" > "$work/broker.log" 2>&1 < /dev/null &
  broker=$!
  echo $broker > "$work/broker.pid"
  for _ in $(seq 50); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && return
    sleep 0.1
  done
  echo "mosquitto did not start" >&2
  exit 1
}

sensor() {  # serial -> device path on stdout (kelsim keeps running)
  "$bin/kelsim" --interval 1 --time-scale 0.25 --serial "$1" > "$work/sim-$1.out" 2> "$work/sim-$1.err" < /dev/null &
  echo $! > "$work/sim-$1.pid"
  for _ in $(seq 50); do
    [ -s "$work/sim-$1.out" ] && { head -1 "$work/sim-$1.out"; return; }
    sleep 0.1
  done
}

resolver() {
  echo "== a name server answering after 3 s, the broker away, 4 readings/s"
  port=$(free_port)
  dev=$(sensor 501)
  if ! unshare --user --map-root-user --mount --net true 2>/dev/null; then
    echo "no user namespaces here: not measured"
    return
  fi
  unshare --user --map-root-user --mount --net -- \
    "$build/tests/kel_resolver_sandbox" --delay 3000 broker.kel.test -- \
    "$bin/kelcli" --port "$dev" monitor --seconds 40 --mqtt "mqtt://broker.kel.test:$port/fig" \
    > "$work/resolver.jsonl" 2> "$work/resolver.err" || true
  python3 - "$work/resolver.jsonl" "$work/resolver.err" <<'PY'
import json, sys, datetime
times = []
for line in open(sys.argv[1]):
    try:
        e = json.loads(line)
    except ValueError:
        continue
    if e.get("event") == "NewMeasAvailable":
        times.append(datetime.datetime.fromisoformat(e["time"].replace("Z", "+00:00")).timestamp())
gaps = [b - a for a, b in zip(times, times[1:])]
lookups = sum(1 for l in open(sys.argv[2]) if "Cannot reach the broker" in l or "Cannot find" in l)
print(f"readings {len(times)}, connection rounds {lookups}, largest gap {max(gaps):.3f} s, "
      f"median gap {sorted(gaps)[len(gaps)//2]:.3f} s")
PY
}

restarts() {
  echo "== three sensors, the broker stopped and started again five times"
  port=$(free_port)
  broker_conf "$port"
  start_broker
  mosquitto_sub -h 127.0.0.1 -p "$port" -t 'fig/+/optode/+/data' -q 1 -c -i fig-consumer -v > "$work/sub.txt" 2>/dev/null &
  sub=$!
  echo $sub > "$work/sub.pid"
  sleep 0.5
  devs=()
  for s in 601 602 603; do devs+=(--port "$(sensor $s)"); done
  "$bin/kelcli" "${devs[@]}" monitor --seconds 40 --log-dir "$work" --site ship \
    --mqtt "mqtt://127.0.0.1:$port/fig" > "$work/restarts.jsonl" 2> "$work/restarts.err" &
  kelcli=$!
  sleep 4
  for _ in 1 2 3 4 5; do
    kill -TERM "$broker"; wait "$broker" 2>/dev/null || true
    sleep 2
    start_broker
    sleep 4
  done
  wait "$kelcli" || true
  sleep 3
  kill "$sub" 2>/dev/null || true
  python3 - "$work" <<'PY'
import json, sys, glob, collections, os
work = sys.argv[1]
sent = collections.Counter()
for line in open(os.path.join(work, "restarts.jsonl")):
    try:
        e = json.loads(line)
    except ValueError:
        continue
    if e.get("event") == "NewMeasAvailable":
        sent[e["serial"]] += 1
logged = collections.Counter()
for f in glob.glob(os.path.join(work, "4821-*.kel")):
    serial = os.path.basename(f).split("-")[1]
    logged[serial] += sum(1 for _ in open(f, "rb"))
got = collections.defaultdict(list)
for line in open(os.path.join(work, "sub.txt")):
    topic, _, payload = line.partition(" ")
    try:
        p = json.loads(payload)
    except ValueError:
        continue
    got[p["serial"]].append((topic, p["run"], p["seq"]))
for serial in sorted(sent):
    keys = got[serial]
    distinct = set(keys)
    seqs = sorted(s for _, _, s in distinct)
    gaps = (seqs[-1] - seqs[0] + 1 - len(seqs)) if seqs else 0
    print(f"sensor {serial}: sent {sent[serial]}, logged {logged[serial]}, delivered {len(distinct)}, "
          f"gaps {gaps}, duplicates {len(keys) - len(distinct)}")
PY
  grep -E "had not reached|dropped" "$work/restarts.err" || echo "(no reading unsent or dropped told on stderr)"
  kill "$broker" 2>/dev/null || true
  wait "$broker" 2>/dev/null || true
}

acl() {
  echo "== a broker whose access list refuses the readings"
  port=$(free_port)
  printf 'topic write fig/+/+/status\ntopic write fig/+/optode/+/meta\ntopic write fig/+/optode/+/status\n' > "$work/acl"
  broker_conf "$port" "$work/acl"
  start_broker
  dev=$(sensor 701)
  set +e
  "$bin/kelcli" --format text --port "$dev" monitor --seconds 12 --site ship --mqtt "mqtt://127.0.0.1:$port/fig" \
    > /dev/null 2> "$work/acl.err"
  code=$?
  set -e
  sed 's/^/  stderr: /' "$work/acl.err"
  echo "  exit code: $code"
  kill "$broker" 2>/dev/null || true
  wait "$broker" 2>/dev/null || true
}

case "$what" in
  resolver) resolver ;;
  restarts) restarts ;;
  acl) acl ;;
  all) resolver; restarts; acl ;;
  *) echo "usage: $0 [resolver|restarts|acl|all] [BUILD_DIR]" >&2; exit 2 ;;
esac
