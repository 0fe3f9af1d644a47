#!/usr/bin/env bash
# Proves that the README's two commands work on a fresh Debian 12 machine:
# bootstraps a minimal bookworm (minbase, plus git and ca-certificates) into a
# temporary folder, clones the current commit into it and runs ./test.sh and
# ./run.sh --version inside it, with nothing else installed by hand.
# Needs root and the network. Exits non-zero and names the step that failed.
#   scripts/check-fresh-debian.sh [mirror]
# QP_FRESH_KEEP=1 keeps the folder for a look after a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
mirror=${1:-http://deb.debian.org/debian}
step="start"
fail() { echo "check-fresh-debian: FAILED at step: $step" >&2; exit 1; }
trap 'fail' ERR

[ "$(id -u)" = 0 ] || { echo "check-fresh-debian: run as root" >&2; exit 1; }
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "check-fresh-debian: note: uncommitted changes are not checked, only $commit" >&2
fi

step="installing debootstrap on this machine"
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq debootstrap >/dev/null
fi

root=$(mktemp -d /var/tmp/quillet-fresh.XXXXXX)
# mktemp makes the folder 0700; as the new system's / it must be searchable
# by every user, as on a real machine (tests write files as another user).
chmod 755 "$root"
mounted=()
cleanup() {
  local rc=$?
  for ((i=${#mounted[@]}-1; i>=0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if [ "${QP_FRESH_KEEP:-0}" = 1 ] && [ $rc -ne 0 ]; then
    echo "check-fresh-debian: kept $root" >&2
  else
    # Only remove the tree once nothing is mounted inside it any more.
    if ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
  fi
}
trap cleanup EXIT

step="debootstrap bookworm (minbase, git, ca-certificates)"
echo "== $step into $root"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; fail; }
rm -f "$root.debootstrap.log"

step="mounting /proc, /sys, /dev and a tmpfs /tmp"
for m in proc sys dev dev/pts tmp; do mkdir -p "$root/$m"; done
mount -t proc proc "$root/proc"; mounted+=("$root/proc")
mount --rbind /sys "$root/sys"; mount --make-rslave "$root/sys"; mounted+=("$root/sys")
mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev"; mounted+=("$root/dev")
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"; mounted+=("$root/tmp")
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

step="cloning $commit"
echo "== $step"
git clone -q --no-local "$repo" "$root/root/quillet"
git -C "$root/root/quillet" checkout -q "$commit"

inside() {  # runs a command in the fresh system, as root, with a clean environment
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /root/quillet && $1"
}

step="./test.sh (the README's test command)"
echo "== $step"
inside ./test.sh

step="./run.sh --version (the README's run command)"
echo "== $step"
out=$(inside "./run.sh --version")
echo "$out"
case "$out" in *"Quillet Photo "[0-9]*) ;; *) fail ;; esac

step="done"
echo "check-fresh-debian: both README commands work on a fresh Debian 12 at $commit"
