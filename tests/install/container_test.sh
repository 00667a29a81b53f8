#!/usr/bin/env bash
# Builds the image of the Containerfile with podman and checks it: zentrik-cli runs
# as a user without root, no Qt package is in the image, and it compresses a
# picture in a mounted folder to the same bytes as the build folder's tool.
# Takes a few minutes, so it is not part of the suite; run it by hand:
#   tests/install/container_test.sh SOURCE_DIR [BUILD_DIR]
# BUILD_DIR (default SOURCE_DIR/build) holds a zentrik-cli to compare with.
# Environment:
#   ZENTRIK_BASE_ROOT=DIR   a Debian 12 root (debootstrap --variant=minbase bookworm
#                           DIR) imported as the base image, for a machine that
#                           reaches no image registry
#   ZENTRIK_BUILD_OPTS      more options for podman build (e.g. --isolation chroot)
#   ZENTRIK_RUN_OPTS        more options for podman run (e.g. --runtime runc)
# Exits 77 (skipped) when podman is not installed.
set -euo pipefail

source=$(cd "$1" && pwd)
build=${2:-$source/build}
image=localhost/zentrik-cli-test:latest
read -r -a build_opts <<<"${ZENTRIK_BUILD_OPTS:-}"
read -r -a run_opts <<<"${ZENTRIK_RUN_OPTS:-}"

if ! command -v podman >/dev/null; then
  echo "SKIPPED: podman is not installed"
  exit 77
fi

work=$(mktemp -d)
base_image=""
cleanup() {
  podman rmi -f "$image" >/dev/null 2>&1 || true
  [ -n "$base_image" ] && podman rmi -f "$base_image" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

base_args=()
if [ -n "${ZENTRIK_BASE_ROOT:-}" ]; then
  base_image=localhost/zentrik-test-base:12
  tar -C "$ZENTRIK_BASE_ROOT" -c . | podman import - "$base_image" >/dev/null ||
    fail "podman import of $ZENTRIK_BASE_ROOT failed"
  base_args=(--build-arg "BASE=$base_image")
fi

podman build "${build_opts[@]}" "${base_args[@]}" -t "$image" -f "$source/Containerfile" \
  "$source" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; fail "podman build failed"; }
echo "built the image: $(podman image inspect --format '{{.Size}}' "$image") bytes"

run() { podman run --rm "${run_opts[@]}" "$@"; }

version=$(run "$image" --version) || fail "zentrik-cli --version failed in the image"
echo "in the image: $version"
user=$(run --entrypoint id "$image" -u)
[ "$user" != 0 ] || fail "the image runs as root"
run --entrypoint sh "$image" -c 'dpkg-query -W -f "\${Package}\n"' >"$work/packages"
grep -i 'qt' "$work/packages" && fail "the image holds Qt packages"
echo "runs as user $user; $(wc -l <"$work/packages") packages, none of Qt"

mkdir -p "$work/data/in" "$work/data/out"
cp "$source/samples/sample.bmp" "$work/data/in/"
chown -R "$user" "$work/data"
run -v "$work/data:/data" "$image" -q 60 -d out in/sample.bmp ||
  fail "the image's zentrik-cli failed on a mounted folder"
[ -s "$work/data/out/sample.jpg" ] || fail "no out/sample.jpg in the mounted folder"
if [ -x "$build/zentrik-cli" ]; then
  "$build/zentrik-cli" -q 60 -o "$work/host.jpg" "$source/samples/sample.bmp" >/dev/null
  cmp "$work/host.jpg" "$work/data/out/sample.jpg" ||
    fail "the image's output differs from $build/zentrik-cli's"
  echo "the image's output equals the build folder's"
fi
echo "PASSED"
