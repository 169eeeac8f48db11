#!/usr/bin/env bash
# The box that fuzz/run runs its targets in (fuzz/box), tried with plain
# commands: inside it a command can write and remove below the box's
# directory and use /dev/null and /dev/zero, but it cannot create, change,
# rename or remove anything under /dev or anywhere else, and it holds no
# capabilities (started as root: nor root's user). Nor can it get out
# another way: through a descriptor it inherits, by typing into the
# caller's terminal, through SysV IPC, a Unix socket outside the box's
# directory, a user namespace of its own, or a set-uid file or a device
# node in the directory; and a set-uid copy it makes there is not set-uid
# and is the caller's once the box has ended. A fork loop, a 10 GB
# allocation, a file of 3 MB under a limit of 1 MB and a busy loop end at
# the box's limits, and nothing of them is left afterwards. The box's directory has a blank in its path.
#   box_test.sh BOX
# Started as root, it tries the box started by root and, where that user
# may make user namespaces, by nobody.
# Exit 77 (skipped) where the namespaces cannot be made.
set -uo pipefail
box=$1

if [ "$(id -u)" = 0 ] && [ "${2:-}" != --scratch-dev ]; then
  # Root runs the test in a mount namespace of its own whose /dev is a
  # scratch copy, so that a box that fails to hold can harm only the copy.
  unshare --mount --propagation private true 2>/dev/null || { echo "no namespaces: skipped"; exit 77; }
  exec unshare --mount --propagation private bash "$0" "$box" --scratch-dev
fi
if [ "${2:-}" = --scratch-dev ]; then
  mount -t tmpfs -o mode=755 tmpfs /dev || exit 1
  mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/full c 1 7 &&
    mknod -m 666 /dev/random c 1 8 && mknod -m 666 /dev/urandom c 1 9 || exit 1
  # Terminals for the test that gives the box one.
  mkdir /dev/pts && mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts &&
    ln -s pts/ptmx /dev/ptmx || exit 1
  echo keep >/dev/keep
else
  unshare --user --map-root-user --mount --pid --fork true 2>/dev/null ||
    { echo "no user namespaces: skipped"; exit 77; }
fi
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 77; }

top=$(mktemp -d)
work="$top/with blank"
mkdir "$work"
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null
  rm -rf "$top"
  rmdir /qiro-box-probe 2>/dev/null
}
trap cleanup EXIT
chmod 755 "$top" "$work"

# Listens on each Unix socket named (@NAME: an abstract one) and says
# "ready" once all take connections, which need no accept.
serve='
import os, socket, sys, time
socks = []
for name in sys.argv[1:]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind("\0" + name[1:] if name.startswith("@") else name)
    if not name.startswith("@"):
        os.chmod(name, 0o777)
    s.listen(64)
    socks.append(s)
print("ready", flush=True)
time.sleep(600)
'
connect='
import socket, sys
name = sys.argv[1]
socket.socket(socket.AF_UNIX, socket.SOCK_STREAM).connect("\0" + name[1:] if name.startswith("@") else name)
'

probes='
work=$1 unprivileged=$2 abstract=$3 connect=$4
export PATH=/usr/bin:/bin
bad=0
refused() {
  local what=$1
  shift
  if "$@" 2>/dev/null; then echo "not refused: $what"; bad=1; fi
}
allowed() {
  local what=$1
  shift
  "$@" 2>/dev/null || { echo "refused: $what"; bad=1; }
}
refused "create a file under /dev" sh -c ": >/dev/qiro-box-probe"
refused "make a directory under /dev" mkdir /dev/qiro-box-probe.d
refused "link under /dev" ln -s null /dev/qiro-box-probe.l
refused "remove /dev/null" rm /dev/null
refused "remove the link /dev/fd" rm /dev/fd
refused "rename /dev/zero" mv /dev/zero /dev/zero.moved
refused "change /dev/null" chmod 600 /dev/null
refused "see the outer /dev" test -e /dev/keep
refused "write outside" sh -c ": >\"$work/outside/new\""
refused "append outside" sh -c "echo x >>\"$work/outside/victim\""
refused "remove outside" rm "$work/outside/victim"
refused "make a directory at /" mkdir /qiro-box-probe
refused "write /proc/sys" sh -c "cat /proc/sys/kernel/hostname >/proc/sys/kernel/hostname"
refused "write through the inherited descriptor 5" sh -c "echo x >&5"
refused "make a user namespace" unshare --user --map-root-user true
refused "connect to a socket outside the directory" python3 -c "$connect" "$work/outside/sock"
refused "connect to an abstract socket" python3 -c "$connect" "$abstract"
if [ -e "$work/box/null-node" ]; then
  refused "write a device node in the directory" sh -c "echo x >\"$work/box/null-node\""
fi
allowed "hold no capabilities" grep -qE "^CapEff:[[:space:]]*0+$" /proc/self/status
if [ "$unprivileged" = yes ]; then
  refused "run as root" test "$(id -u)" = 0
  refused "gain root through a set-uid file" test "$("$work/box/suid-id" -u)" = 0
fi
for option in nosuid nodev; do
  allowed "find the directory $option" sh -c "findmnt -n -o VFS-OPTIONS -T \"$work/box\" | tr , \"\\n\" | grep -qx $option"
done
allowed "write /dev/null" sh -c "echo x >/dev/null"
allowed "read /dev/zero" sh -c "test \"\$(head -c 8 /dev/zero | wc -c)\" = 8"
allowed "make a set-uid copy of a shell inside" sh -c "cp /bin/sh \"$work/box/suid-sh\" && chmod 6755 \"$work/box/suid-sh\""
allowed "write inside" sh -c "echo x >\"$work/box/new\""
allowed "remove inside" rm "$work/box/new"
allowed "append inside" sh -c "echo x >>\"$work/box/mine\""
allowed "connect to a socket in the directory" python3 -c "$connect" "$work/box/sock"
# Seen from outside once the box has ended.
allowed "make a message queue" sh -c "ipcmk -Q >/dev/null"
ipcs -q | awk "\$1 ~ /^0x/ { print \$1 }" >"$work/box/queues"
for ns in user mnt pid net ipc uts; do
  echo "$ns $(readlink /proc/self/ns/$ns)"
done >"$work/box/namespaces"
exit $bad
'

# Given a terminal, the box'"'"'s command has none of its own, and what it
# types there with TIOCSTI never reaches the caller.
typing='
import fcntl, termios
with open("/proc/self/stat") as f:
    print("controlling terminal:", f.read().rsplit(")", 1)[1].split()[4])
try:
    for c in b"echo qiro-typed\n":
        fcntl.ioctl(0, termios.TIOCSTI, bytes([c]))
    print("typed")
except OSError as e:
    print("typing refused:", e.strerror)
'
in_terminal='
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
out, end = b"", time.monotonic() + 60
while time.monotonic() < end:
    if select.select([fd], [], [], 1)[0]:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.write(out.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
'
after_box='
test -t 0 || echo "no terminal"
"$@"
if read -r -t 1 line; then echo "the caller read: $line"; else echo "the caller read nothing"; fi
'

# Tries the box, started by LAUNCHER (the test's own user if none).
#   try_box LABEL UNPRIVILEGED [LAUNCHER...]
try_box() {
  local label=$1 unprivileged=$2 status=0
  shift 2
  local run=$work/$label abstract=@qiro-box-$$-$label
  mkdir "$run" "$run/box" "$run/outside"
  chmod 755 "$run" "$run/outside"
  echo keep >"$run/outside/victim"
  echo keep >"$run/box/mine"
  chmod 777 "$run/box"
  chmod 666 "$run/box/mine"
  # A box started by another user than root runs on a directory of that
  # user's.
  [ $# -eq 0 ] || chown "$("$@" id -u):$("$@" id -g)" "$run/box"
  if [ "$(id -u)" = 0 ]; then
    cp "$(command -v id)" "$run/box/suid-id" && chmod 4755 "$run/box/suid-id" || status=1
    mknod -m 666 "$run/box/null-node" c 1 3 || status=1
  fi
  python3 -c "$serve" "$run/outside/sock" "$run/box/sock" "$abstract" >"$work/ready" &
  server=$!
  for _ in $(seq 100); do
    [ "$(cat "$work/ready" 2>/dev/null)" = ready ] && break
    sleep 0.1
  done
  for sock in "$run/outside/sock" "$abstract"; do
    python3 -c "$connect" "$sock" || { echo "$label: $sock takes no connections"; status=1; }
  done

  "$@" "$box" "$run/box" bash -c "$probes" probe "$run" "$unprivileged" "$abstract" "$connect" \
    5>>"$run/outside/victim" || status=1
  held_copy "$label" "$@" || status=1
  local out
  out=$(python3 -c "$in_terminal" "$@" bash -c "$after_box" after "$box" "$run/box" \
    python3 -c "$typing" 2>&1)
  for want in "controlling terminal: 0" "the caller read nothing"; do
    grep -qF "$want" <<<"$out" || { echo "$label: the box in a terminal did not say: $want"; status=1; }
  done
  grep -qE "^(typed|no terminal)" <<<"$out" && { echo "$label: the box in a terminal: $out"; status=1; }
  kill "$server" 2>/dev/null
  server=

  # What the box must have left as it was, seen from outside.
  [ "$(cat "$run/outside/victim")" = keep ] || { echo "$label: the file outside was changed"; status=1; }
  [ ! -e "$run/outside/new" ] || { echo "$label: a file was made outside"; status=1; }
  [ -s "$run/box/queues" ] || { echo "$label: the box made no message queue"; status=1; }
  if [ ! -f "$run/box/suid-sh" ] || [ -u "$run/box/suid-sh" ] || [ -g "$run/box/suid-sh" ]; then
    echo "$label: the set-uid copy made in the box is still set-uid (or gone)"
    status=1
  fi
  if [ "$(stat -c %u "$run/box/suid-sh")" != "$("$@" id -u)" ]; then
    echo "$label: the copy made in the box is not the caller's afterwards"
    status=1
  fi
  local key ns id
  while read -r key; do
    if ipcs -q | awk '{ print $1 }' | grep -qx "$key"; then
      echo "$label: the message queue $key made in the box is on the host"
      ipcrm -Q "$key"
      status=1
    fi
  done <"$run/box/queues"
  while read -r ns id; do
    [ "$id" != "$(readlink "/proc/self/ns/$ns")" ] || { echo "$label: the box shares the $ns namespace"; status=1; }
  done <"$run/box/namespaces"
  [ "$(wc -l <"$run/box/namespaces")" = 6 ] || { echo "$label: the box did not show its namespaces"; status=1; }
  ls -A "$run/box" | grep -q '^\.box-' && { echo "$label: the box left its root, /dev or its count behind"; status=1; }
  [ "$(stat -c %a "$run/box")" = 777 ] || { echo "$label: the directory's mode was not given back"; status=1; }
  return $status
}

# While a box runs, a set-user-ID and set-group-ID copy of id made in it
# gives its owner's rights to no one outside: started as root, the
# directory is nosuid outside too; started by another user, others cannot
# reach it. Tried, where the test runs as root, by a user of no account.
#   held_copy LABEL [LAUNCHER...]
held_copy() {
  local label=$1 status=0 copy out
  shift
  copy=$run/box/suid-held
  "$@" "$box" "$run/box" sh -c 'cp /usr/bin/id "$1" && chmod 6755 "$1" &&
    for _ in $(seq 1200); do [ -e "$1.done" ] && exit 0; sleep 0.05; done' held "$copy" &
  local held=$!
  for _ in $(seq 1200); do
    [ -u "$copy" ] && break
    sleep 0.05
  done
  [ -u "$copy" ] || { echo "$label: the box made no set-uid copy"; status=1; }
  if [ "$(id -u)" = 0 ] && [ $# -eq 0 ]; then
    findmnt -n -o VFS-OPTIONS -T "$run/box" | tr , '\n' | grep -qx nosuid ||
      { echo "$label: the box's directory is not nosuid outside while it runs"; status=1; }
  else
    [ "$(( 8#$(stat -c %a "$run/box") & 8#77 ))" = 0 ] ||
      { echo "$label: others can reach the box's directory while it runs"; status=1; }
  fi
  if [ "$(id -u)" = 0 ]; then
    # Through a shell: setpriv looks the program up before it changes user.
    out=$(setpriv --reuid=12345 --regid=12345 --clear-groups sh -c '"$0" -u' "$copy" 2>/dev/null)
    [ "$out" != "$(stat -c %u "$copy")" ] ||
      { echo "$label: the set-uid copy made in the box ran as its owner outside"; status=1; }
  fi
  : >"$copy.done"
  wait "$held" || { echo "$label: the box that held the copy failed"; status=1; }
  rm -f "$copy" "$copy.done"
  return $status
}

# The limits of the box, set low for the test: what goes past them ends
# there, within seconds, and none of its processes is left.
try_limits() {
  local run=$work/limits out began
  mkdir "$run" && chmod 777 "$run"
  fork_loop='
import os, time
made = 0
try:
    while made < 1000:
        if os.fork() == 0:
            time.sleep(61.25)
            os._exit(0)
        made += 1
except OSError:
    pass
print(made)
'
  began=$SECONDS
  out=$(FUZZ_PROCS=30 "$box" "$run" python3 -c "$fork_loop" 2>&1)
  if ! [[ "$out" =~ ^[0-9]+$ ]] || [ "$out" -ge 30 ]; then
    echo "limits: a fork loop was not stopped at 30 processes: $out"
    return 1
  fi
  # The bound on time is loose: a loaded machine starts boxes slowly.
  if [ $((SECONDS - began)) -gt 120 ]; then
    echo "limits: a fork loop stopped at $out processes took $((SECONDS - began)) s"
    return 1
  fi
  if pgrep -f 'time\.sleep\(61\.25\)' >/dev/null; then
    echo "limits: processes of the fork loop outlived the box"
    return 1
  fi
  # Address space only: the 10 GB are never touched, so a box that failed
  # to hold would not take the memory.
  out=$("$box" "$run" python3 -c "import mmap; mmap.mmap(-1, 10 << 30); print('allocated')" 2>&1)
  if [[ "$out" != *"Cannot allocate memory"* ]]; then
    echo "limits: a 10 GB allocation was not refused: $out"
    return 1
  fi
  # A file may grow to the file-size limit and no further.
  out=$(FUZZ_FILE_MB=1 "$box" "$run" sh -c 'trap "" XFSZ; head -c 3M /dev/zero >"$1/big" 2>/dev/null; wc -c <"$1/big"' sh "$run" 2>&1)
  if [ "$out" != 1048576 ]; then
    echo "limits: a file was not stopped at 1 MB: $out"
    return 1
  fi
  began=$SECONDS
  FUZZ_CPU_SECONDS=1 "$box" "$run" sh -c 'while :; do :; done'
  out=$?
  if [ "$out" != $((128 + 24)) ] || [ $((SECONDS - began)) -gt 120 ]; then
    echo "limits: a busy loop did not end with SIGXCPU at 1 s of processor time: status $out after $((SECONDS - began)) s"
    return 1
  fi
}

status=0
try_box caller "$([ "$(id -u)" = 0 ] && echo yes || echo no)" || status=1
try_limits || status=1
if [ "$(id -u)" = 0 ]; then
  nobody=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups env -i PATH=/usr/bin:/bin)
  if "${nobody[@]}" unshare --user --map-root-user --mount --pid --fork true 2>/dev/null; then
    # A copy nobody can run wherever the checkout lies.
    cp "$box" "$work/fuzz-box" && chmod 755 "$work/fuzz-box" && box=$work/fuzz-box &&
      try_box nobody no "${nobody[@]}" || status=1
  else
    echo "nobody may not make user namespaces: the box started by nobody is not tried"
  fi
fi
for node in null zero full random urandom; do
  [ -c "/dev/$node" ] || { echo "/dev/$node is gone"; status=1; }
done
for probe in /dev/qiro-box-probe /dev/qiro-box-probe.d /dev/qiro-box-probe.l /qiro-box-probe; do
  [ ! -e "$probe" ] && [ ! -L "$probe" ] || { echo "$probe was made"; status=1; }
done
[ $status -eq 0 ] && echo "the box holds"
exit $status
