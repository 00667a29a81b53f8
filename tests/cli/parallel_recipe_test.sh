#!/usr/bin/env bash
# The README's GNU parallel recipe: run on local workers (":"), then over ssh to
# a "remote host" of the test's own, an sshd on a loopback port with throwaway
# keys whose logins work in a folder of their own. Every output must equal the
# one a single zentrik-cli process makes (none may be a copy of its input), every
# job's JSON line must come back, the inputs must stay, nothing may be left on the
# remote side, and a rerun (--skip-existing, --resume) must write nothing.
# Without parallel, or when no sshd can be started, the test is skipped (77) after
# what it could run. Usage: parallel_recipe_test.sh ZENTRIK_CLI
set -euo pipefail
cli=$(realpath "$1")
support=$(cd "$(dirname "$0")/../support" && pwd)  # make_bmps.py
if ! command -v parallel >/dev/null; then
  echo "SKIP: GNU parallel is not installed (Debian package parallel)"
  exit 77
fi
work=$(mktemp -d)
sshd_pid=
stop_sshd() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  sshd_pid=
}
cleanup() {
  stop_sshd
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# A small folder tree of JPEG pictures, same names in different folders, made by
# the tool itself from generated BMPs.
pictures=()
for i in $(seq 0 9); do
  folders=(made made/a made/a/b)
  name=p$i
  [ $((i % 3)) -ne 0 ] && name=p$((i % 4))
  pictures+=("${folders[$((i % 3))]}/$name.bmp:$((50 + 31 * i)):$((40 + 17 * i)):$i")
done
python3 "$support/make_bmps.py" "${pictures[@]}"
(cd made && find . -name '*.bmp' | while read -r f; do
  mkdir -p "../photos/$(dirname "$f")"
  "$cli" --quiet -q 95 -o "../photos/${f%.bmp}.jpg" "$f"
done)
pictures=$(find photos -type f | wc -l)
inputs=$(cd photos && find . -type f -exec md5sum {} + | sort)

# The single process.
"$cli" -j 1 --quiet -q 70 -r -d single photos
expected=$(cd single && find . -type f | sort)

# The README's recipe, run from the folder that holds photos/, on the given hosts.
recipe() {  # recipe SSHLOGIN NAME [MORE PARALLEL OPTIONS]
  local hosts=$1 name=$2
  shift 2
  find photos -type f -name '*.jpg' -print0 |
    parallel -0 --sshlogin "$hosts" --transfer --return out/{//}/{/.}.jpg --cleanup \
      --joblog "$name.log" "$@" "'$cli'"' -j 1 --json -q 70 -d out/{//} {}' >"$name.jsonl"
}

status=0
fail() { echo "FAIL: $*"; status=1; }
# out/photos must hold the single process's files, the inputs must be unchanged.
check_outputs() {  # check_outputs NAME
  local got
  got=$(cd out/photos 2>/dev/null && find . -type f | sort)
  if [ "$expected" != "$got" ]; then
    fail "$1: the recipe made other files:"; diff <(echo "$expected") <(echo "$got") || true
  fi
  for f in $expected; do
    [ -f "out/photos/$f" ] || continue
    if cmp -s "photos/${f%.jpg}.jpg" "out/photos/$f"; then
      fail "$1: out/photos/$f is a copy of its input"
    elif ! cmp -s "single/$f" "out/photos/$f"; then
      fail "$1: out/photos/$f differs from the single process's"
    fi
  done
  local lines
  lines=$(grep -c '"output_bytes":' "$1.jsonl" || true)
  [ "$lines" -eq "$pictures" ] || fail "$1: $lines JSON lines, want $pictures"
  [ "$(cd photos && find . -type f -exec md5sum {} + | sort)" = "$inputs" ] ||
    fail "$1: the inputs changed"
}
snapshot() { find out -type f -printf '%p %i %T@\n' | sort; }

# Local workers: --transfer, --return and --cleanup do nothing for ":".
recipe 4/: local
check_outputs local
# Run again: with --skip-existing every job skips and nothing is written.
before=$(snapshot)
find photos -type f -name '*.jpg' |
  parallel --sshlogin 4/: "'$cli'"' -j 1 --json --skip-existing -q 70 -d out/{//} {}' >again.jsonl
[ "$before" = "$(snapshot)" ] || fail "the second run wrote files"
[ "$(grep -c '"skipped":' again.jsonl || true)" -eq "$pictures" ] ||
  fail "the second run did not skip every file"

# The remote host: an sshd of our own on a free loopback port, run as the
# current user, that lets in only the test's key. A login's home and working
# folder is remote/, so a path the recipe gets wrong lands there.
sshd=$(command -v sshd || echo /usr/sbin/sshd)
if [ ! -x "$sshd" ] || ! command -v ssh >/dev/null || ! command -v ssh-keygen >/dev/null ||
   ! command -v rsync >/dev/null; then
  [ $status -eq 0 ] || exit $status
  echo "SKIP: the local recipe passed; the ssh part needs openssh-server, openssh-client and rsync"
  exit 77
fi
keys=$work/ssh remote=$work/remote
mkdir -p "$keys" "$remote"
ssh-keygen -q -t ed25519 -N '' -C host -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -C user -f "$keys/user_key"
cp "$keys/user_key.pub" "$keys/authorized_keys"
[ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd  # the privilege separation folder root's sshd needs
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
start_sshd() {  # start_sshd PORT: true once a login works
  local port=$1
  cat >"$keys/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host_key
PidFile none
AuthorizedKeysFile $keys/authorized_keys
AllowUsers $(id -un)
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
SetEnv HOME=$remote
ForceCommand cd '$remote' && eval "\$SSH_ORIGINAL_COMMAND"
LogLevel ERROR
CONF
  cat >"$keys/ssh_config" <<CONF
Host remote
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  UpdateHostKeys no
  BatchMode yes
  ControlMaster no
  ControlPath none
  ConnectTimeout 5
  LogLevel ERROR
CONF
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$keys/host_key.pub")" >"$keys/known_hosts"
  "$sshd" -f "$keys/sshd_config" -D -e 2>>"$keys/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    kill -0 "$sshd_pid" 2>/dev/null || break
    [ "$(ssh -F "$keys/ssh_config" remote pwd 2>/dev/null)" = "$remote" ] && return 0
    sleep 0.1
  done
  stop_sshd
  return 1
}
started=false
for _ in 1 2 3; do  # another program may take the free port first
  if start_sshd "$(free_port)"; then started=true; break; fi
done
if ! $started; then
  [ $status -eq 0 ] || exit $status
  echo "SKIP: the local recipe passed; no sshd of the test's own could be started and logged in to here:"
  cat "$keys/sshd.log"
  exit 77
fi
host="ssh -F $keys/ssh_config remote"
remote_left() { (cd "$remote" && find . -mindepth 1 | sort); }

# Every job on the remote host.
rm -rf out
recipe "4/$host" remote
check_outputs remote
[ "$(awk -F'\t' 'NR > 1 && $2 != "'"$host"'"' remote.log)" = "" ] || fail "a job ran elsewhere"
[ "$(awk -F'\t' 'NR > 1 && $7 != 0' remote.log)" = "" ] || fail "remote jobs failed: $(cat remote.log)"
[ -z "$(remote_left)" ] || fail "left on the remote host: $(remote_left)"
# --resume with the job log runs nothing again.
before=$(snapshot)
recipe "4/$host" remote --resume
[ "$before" = "$(snapshot)" ] || fail "--resume wrote files"
[ ! -s remote.jsonl ] || fail "--resume ran jobs again"

# The remote host and this machine together, as the README has it.
rm -rf out
recipe "2/$host,2/:" mixed
check_outputs mixed
[ -z "$(remote_left)" ] || fail "left on the remote host: $(remote_left)"
[ -s "$keys/sshd.log" ] && { echo "sshd said:"; cat "$keys/sshd.log"; }

[ $status -eq 0 ] && echo "PASS: $pictures outputs equal the single process, locally and over ssh"
exit $status
