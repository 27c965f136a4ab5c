#!/usr/bin/env bash
# The network devices tool against what a user would otherwise run, inside
# network namespaces this script makes and deletes (root only; nothing touches
# the machine's own interfaces): a hub namespace with a bridge and 20 peer
# namespaces on TEST-NET-1 (192.0.2.0/24), plus one silent neighbour that has an
# ARP entry and never answers.
#   1. a sweep of the /24 (nmap -sn when installed, else a parallel ping loop): time and hosts;
#   2. our detection (the ARP table) next to `ip -4 neigh`: time and rows;
#   3. 20 ports of the silent neighbour: ours (at most about 9 s) next to `nmap -sT -Pn`.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
build=${1:-$VELMORA_BUILD}
peers=${PEERS:-20}
if [ "$(id -u)" -ne 0 ]; then
  echo "lan_scan_bench: needs root (network namespaces)" >&2
  exit 1
fi
command -v ping >/dev/null || ensure_packages iputils-ping
cmake --build "$build" --target lan_scan_probe >/dev/null
probe="$build/bench/lan_scan_probe"

hub="velmora-bench-hub-$$"
made=()
cleanup() {
  for ns in "${made[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
}
trap cleanup EXIT
in_hub() { ip netns exec "$hub" "$@"; }

ip netns add "$hub"; made+=("$hub")
in_hub ip link set lo up
in_hub ip link add br0 type bridge
in_hub ip addr add 192.0.2.1/24 dev br0
in_hub ip link set br0 up
for i in $(seq 1 "$peers"); do
  ns="velmora-bench-peer$i-$$"
  ip netns add "$ns"; made+=("$ns")
  # Both ends are made in the hub, then one moves into the peer.
  in_hub ip link add "h$i" type veth peer name "p$i"
  in_hub ip link set "p$i" netns "$ns"
  in_hub ip link set "h$i" master br0 up
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip addr add "192.0.2.$((10 + i))/24" dev "p$i"
  ip netns exec "$ns" ip link set "p$i" up
done
# A neighbour that is known and silent: its SYNs go into the bridge and nobody answers.
in_hub ip neigh add 192.0.2.200 lladdr 02:00:00:00:00:c8 dev br0 nud permanent

now() { date +%s.%N; }
start=$(now)
if command -v nmap >/dev/null; then
  hosts=$(in_hub nmap -sn -n 192.0.2.0/24 | grep -c "Host is up" || true)
  sweep="nmap -sn"
else
  hosts=$(in_hub bash -c 'for i in $(seq 1 254); do (ping -c1 -W1 -n 192.0.2.$i >/dev/null 2>&1 && echo up) & done; wait' | grep -c up || true)
  sweep="ping loop"
fi
end=$(now)
printf '%-28s %8.3f s  %3d hosts\n' "sweep ($sweep)" "$(echo "$end - $start" | bc)" "$hosts"

start=$(now)
neigh=$(in_hub ip -4 neigh show | grep -vc FAILED || true)
end=$(now)
printf '%-28s %8.3f ms %3d rows\n' "ip -4 neigh" "$(echo "($end - $start) * 1000" | bc)" "$neigh"
in_hub "$probe" detect | awk '{printf "%-28s %8.3f ms %3d rows\n", "velmora detection", $4, $2}'

ports=$(seq -s, 8001 8020)
in_hub "$probe" ports 192.0.2.200 "$ports" | awk '{printf "%-28s %8.3f s  %3d ports, %d open\n", "velmora 20 silent ports", $6, $2, $4}'
if command -v nmap >/dev/null; then
  start=$(now)
  in_hub nmap -sT -Pn -n -p "$ports" 192.0.2.200 >/dev/null
  end=$(now)
  printf '%-28s %8.3f s\n' "nmap -sT -Pn, 20 ports" "$(echo "$end - $start" | bc)"
else
  echo "nmap -sT -Pn: nmap is not installed (apt-get install nmap to compare)"
fi
