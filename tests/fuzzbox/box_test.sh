#!/usr/bin/env bash
# The box that fuzz/run runs its targets in (fuzz/box), tried with plain
# commands: inside it a command can write and remove below the box's
# directory and use /dev/null and /dev/zero, but it cannot create, change,
# rename or remove anything under /dev or anywhere else, and it holds no
# capabilities (started as root: nor root's user).
#   box_test.sh BOX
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
  echo keep >/dev/keep
  unprivileged=yes
else
  unshare --user --map-root-user --mount --pid --fork true 2>/dev/null ||
    { echo "no user namespaces: skipped"; exit 77; }
  unprivileged=no
fi

work=$(mktemp -d)
trap 'rm -rf "$work"; rmdir /qiro-box-probe 2>/dev/null' EXIT
chmod 755 "$work"
mkdir "$work/box" "$work/outside"
echo keep >"$work/outside/victim"
echo keep >"$work/box/mine"
chmod 777 "$work/box"
chmod 666 "$work/box/mine"

probes='
work=$1 unprivileged=$2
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
allowed "hold no capabilities" grep -qE "^CapEff:[[:space:]]*0+$" /proc/self/status
if [ "$unprivileged" = yes ]; then
  refused "run as root" test "$(id -u)" = 0
fi
allowed "write /dev/null" sh -c "echo x >/dev/null"
allowed "read /dev/zero" sh -c "test \"\$(head -c 8 /dev/zero | wc -c)\" = 8"
allowed "write inside" sh -c "echo x >\"$work/box/new\""
allowed "remove inside" rm "$work/box/new"
allowed "append inside" sh -c "echo x >>\"$work/box/mine\""
exit $bad
'
"$box" "$work/box" bash -c "$probes" probe "$work" "$unprivileged"
status=$?

# What the box must have left as it was, seen from outside.
[ "$(cat "$work/outside/victim")" = keep ] || { echo "the file outside was changed"; status=1; }
[ ! -e "$work/outside/new" ] || { echo "a file was made outside"; status=1; }
for node in null zero full random urandom; do
  [ -c "/dev/$node" ] || { echo "/dev/$node is gone"; status=1; }
done
for probe in /dev/qiro-box-probe /dev/qiro-box-probe.d /dev/qiro-box-probe.l /qiro-box-probe; do
  [ ! -e "$probe" ] && [ ! -L "$probe" ] || { echo "$probe was made"; status=1; }
done
ls -A "$work/box" | grep -q '^\.box-dev' && { echo "the box left its /dev behind"; status=1; }
[ $status -eq 0 ] && echo "the box holds"
exit $status
