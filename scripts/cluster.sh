#!/usr/bin/env bash
# The games server beyond one machine, on this one: PostgreSQL and Redis in a folder of their own,
# N server nodes over them and nginx in front, all on loopback; Ctrl-C (or the end of this
# script) stops them all. Run through ./scripts/server.sh --cluster N, which builds the server.
#
#   cluster.sh N [--port PORT] [--dir DIR] [--keep] [-- SERVER-FLAGS...]
#
# nginx listens on 127.0.0.1:PORT (default 8787); node i on 127.0.0.1:PORT+i. PostgreSQL listens
# on a unix socket in DIR/pg only, Redis on 127.0.0.1:PORT+100. DIR (default: a new temporary
# folder) is removed at the end unless --keep is given. PostgreSQL refuses to run as root: run as
# root, it runs as nobody, who owns only DIR/pg.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 2; }
[ $# -ge 1 ] || usage
nodes="$1"; shift
[[ "$nodes" =~ ^[1-9][0-9]?$ ]] || { echo "cluster.sh: N is a number of nodes, 1 to 99" >&2; exit 2; }
port=8787
dir=""
keep=0
server_flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; server_flags=("$@"); break ;;
    *) usage ;;
  esac
done
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1024 ] && [ "$port" -le 65400 ] ||
  { echo "cluster.sh: --port takes 1024 to 65400" >&2; exit 2; }

pgbin=/usr/lib/postgresql/15/bin
server=./build/release/pinpick-server
for tool in "$pgbin/initdb" /usr/bin/redis-server /usr/sbin/nginx "$server"; do
  [ -x "$tool" ] || { echo "cluster.sh: $tool is missing: run ./scripts/server.sh --cluster $nodes" >&2; exit 1; }
done

if [ -z "$dir" ]; then dir="$(mktemp -d "${TMPDIR:-/tmp}/pinpick-cluster-XXXXXX")"; else mkdir -p "$dir"; fi
dir="$(cd "$dir" && pwd)"
# Others may pass through (PostgreSQL runs as another user) but not look inside.
chmod 711 "$dir"
# Who runs the services that refuse root, and who nginx's workers run as.
owner="$(id -un)"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then owner=nobody; as_owner=(runuser -u nobody --); fi

# Everything here is on loopback: a proxy named in the environment (as on a CI machine) must not
# carry our own health checks away.
local_curl() { curl --noproxy '*' "$@"; }

pids=()
cleanup() {
  trap - EXIT INT TERM
  echo "cluster: stopping"
  [ -f "$dir/nginx/nginx.pid" ] && kill "$(cat "$dir/nginx/nginx.pid")" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -d "$dir/pg/data" ] && (cd "$dir/pg" && "${as_owner[@]}" "$pgbin/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1) || true
  if [ "$keep" -eq 0 ]; then rm -rf "$dir"; else echo "cluster: kept $dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# PostgreSQL: a cluster of its own, a unix socket in its folder, no TCP at all.
mkdir -p "$dir/pg"
chown "$owner" "$dir/pg"
chmod 700 "$dir/pg"
# No fsync of the new cluster's files (-N): the folder is thrown away at the end, and a machine
# busy writing may take tens of seconds to sync them.
(cd "$dir/pg" && "${as_owner[@]}" "$pgbin/initdb" -N -D "$dir/pg/data" -U pinpick --auth=trust \
  -E UTF8 --locale=C.UTF-8 >"$dir/pg/initdb.log" 2>&1) || {
  echo "cluster: initdb failed (see $dir/pg/initdb.log); run as root, PostgreSQL runs as $owner," \
    "who must be able to pass through every folder above $dir" >&2
  keep=1
  exit 1
}
(cd "$dir/pg" && "${as_owner[@]}" "$pgbin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w \
  -o "-k $dir/pg -c listen_addresses='' -c max_connections=$((nodes * 80 + 20))" start >/dev/null)
psql -X -q -d "postgresql://pinpick@/postgres?host=$dir/pg" -c 'CREATE DATABASE pinpick'
db="postgresql://pinpick@/pinpick?host=$dir/pg"

# Redis: no persistence, so that a restart comes back empty and the ranks are made again.
redis_port=$((port + 100))
mkdir -p "$dir/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --protected-mode yes --save "" \
  --appendonly no --dir "$dir/redis" --logfile "$dir/redis/redis.log" &
pids+=($!)
for _ in $(seq 200); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.05; done
redis-cli -p "$redis_port" ping >/dev/null 2>&1 ||
  { echo "cluster: Redis did not come up on port $redis_port; see $dir/redis/redis.log" >&2; keep=1; exit 1; }
echo "cluster: PostgreSQL and Redis are up"

# The nodes: stateless, each with a data folder for nothing but itself.
upstreams=""
for i in $(seq "$nodes"); do
  node_port=$((port + i))
  mkdir -p "$dir/node-$i"
  "$server" --listen "127.0.0.1:$node_port" --data-dir "$dir/node-$i" --db "$db" \
    --ranks "redis://127.0.0.1:$redis_port" --trust-proxy 127.0.0.1 "${server_flags[@]}" 2>"$dir/node-$i/server.log" &
  pids+=($!)
  upstreams+="    server 127.0.0.1:$node_port max_fails=0;"$'\n'
done
for i in $(seq "$nodes"); do
  for _ in $(seq 400); do local_curl -fs "http://127.0.0.1:$((port + i))/health" >/dev/null && break; sleep 0.05; done
  local_curl -fs "http://127.0.0.1:$((port + i))/health" >/dev/null || {
    echo "cluster: node $i did not answer on port $((port + i)); the end of its log:" >&2
    tail -n 20 "$dir/node-$i/server.log" >&2
    keep=1
    exit 1
  }
done
echo "cluster: the nodes are up"

# nginx in front: a config of its own, its pid, logs and temporary files in its folder.
mkdir -p "$dir/nginx/tmp"
chown "$owner" "$dir/nginx/tmp"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user nobody nogroup;"
cat >"$dir/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 2;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $dir/nginx/tmp/body;
  proxy_temp_path $dir/nginx/tmp/proxy;
  fastcgi_temp_path $dir/nginx/tmp/fastcgi;
  uwsgi_temp_path $dir/nginx/tmp/uwsgi;
  scgi_temp_path $dir/nginx/tmp/scgi;
  # The server's own cap for a run record.
  client_max_body_size 1m;
  upstream pinpick {
$upstreams    keepalive 64;
  }
  server {
    listen 127.0.0.1:$port;
    location / {
      proxy_pass http://pinpick;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$remote_addr;
      # A node that is down (killed, restarting) is passed over; a posted run is kept by the
      # store before any answer, so sending it again to another node is answered the same.
      proxy_next_upstream error timeout http_502 http_503;
      proxy_read_timeout 60s;
    }
  }
}
EOF
/usr/sbin/nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" -e "$dir/nginx/error.log" &
pids+=($!)
for _ in $(seq 100); do local_curl -fs "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.05; done
local_curl -fs "http://127.0.0.1:$port/health" >/dev/null || { echo "cluster: nginx did not come up; see $dir/nginx/error.log" >&2; exit 1; }

echo "cluster: $nodes node(s) on 127.0.0.1:$((port + 1))..$((port + nodes)), nginx on http://127.0.0.1:$port"
echo "cluster: PostgreSQL $db, Redis redis://127.0.0.1:$redis_port, logs in $dir"
echo "cluster: Ctrl-C stops them all"
# Until a signal, or until a node or nginx ends by itself.
wait -n "${pids[@]}" || true
echo "cluster: a process ended by itself" >&2
exit 1
