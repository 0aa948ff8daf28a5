#!/usr/bin/env bash
# scripts/cluster.sh as a developer runs it: two nodes behind nginx answer alike (a player
# registered through nginx is known to each node), and SIGTERM stops every process it started
# and removes its folder. Exit 77 (skipped) where one of its services is not installed.
set -euo pipefail
root="$1"
for tool in /usr/lib/postgresql/15/bin/initdb /usr/bin/redis-server /usr/sbin/nginx; do
  [ -x "$tool" ] || { echo "skipped: $tool is not installed"; exit 77; }
done
dir="$(mktemp -d "${TMPDIR:-/tmp}/pinpick-cluster-test-XXXXXX")"
# PostgreSQL may run as another user, who has to pass through to the cluster's folder.
chmod 711 "$dir"
# A port free a moment ago, and its neighbours: the nodes at +1 and +2, Redis at +100.
# Only loopback here: a proxy in the environment must not take the test's requests.
curl() { command curl --noproxy '*' "$@"; }
port=""
for _ in $(seq 50); do
  # Below the ephemeral range (32768 up), where outgoing connections take their ports.
  p=$((20000 + RANDOM % 12000))
  taken=0
  for q in "$p" $((p + 1)) $((p + 2)) $((p + 100)); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$q") 2>/dev/null; then taken=1; break; fi
  done
  if [ "$taken" -eq 0 ]; then port=$p; break; fi
done
[ -n "$port" ] || { echo "no free port"; exit 1; }
"$root/scripts/cluster.sh" 2 --port "$port" --dir "$dir/c" > "$dir/cluster.log" 2>&1 &
cluster=$!
fail() { echo "FAILED: $*"; cat "$dir/cluster.log"; kill -TERM "$cluster" 2>/dev/null || true; wait "$cluster" || true; rm -rf "$dir"; exit 1; }
# A busy machine may take a while; a script that gave up is not waited for.
for _ in $(seq 1200); do
  grep -q "Ctrl-C stops them all" "$dir/cluster.log" && break
  kill -0 "$cluster" 2>/dev/null || break
  sleep 0.1
done
grep -q "Ctrl-C stops them all" "$dir/cluster.log" || fail "the cluster did not come up"
token="$(curl -fs -X POST -H 'Content-Type: application/json' -d '{"name":"Mara"}' \
  "http://127.0.0.1:$port/v1/players" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')"
[ -n "$token" ] || fail "no player registered through nginx"
for node in 1 2; do
  curl -fs -H "Authorization: Bearer $token" "http://127.0.0.1:$((port + node))/v1/players/me" |
    grep -q '"name":"Mara"' || fail "node $node does not know the player"
done
kill -TERM "$cluster"
wait "$cluster" || true
grep -q "cluster: stopping" "$dir/cluster.log" || fail "the cluster did not stop"
if pgrep -f "$dir/c" > /dev/null; then fail "processes of the cluster are left running"; fi
[ ! -e "$dir/c" ] || fail "the cluster's folder is left"
rm -rf "$dir"
echo "1 passed, 0 failed"
