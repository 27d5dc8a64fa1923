#!/usr/bin/env bash
# Installs the Debian packages that building and testing Talvane need, when
# they are missing. As root it runs apt-get; otherwise it prints the exact
# commands and stops. Idempotent: with everything present it does nothing.
#   scripts/deps.sh [release] [asan] [tsan] [win32] [fuzz]   (default: all five)
# The win32 flavour (the 32-bit Windows DLL, cross-built and tested under
# Wine) needs the i686 mingw-w64 cross compiler, GoogleTest's sources and
# Wine for 32-bit programs, which comes from the i386 architecture. The fuzz
# flavour (the libFuzzer harnesses) needs clang and its libFuzzer.
set -euo pipefail

flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan win32 fuzz)

packages=()
need_i386=false
for flavour in "${flavours[@]}"; do
  case "$flavour" in
    release|asan|tsan)
      packages+=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpython3.11-dev
                python3-pytest python3-pip python3-setuptools) ;;
    win32)
      packages+=(cmake make g++-mingw-w64-i686 googletest wine wine32:i386)
      need_i386=true ;;
    fuzz)
      packages+=(cmake make pkg-config clang libfuzzer-14-dev libpython3.11-dev) ;;
    *) echo "unknown flavour: $flavour (release, asan, tsan, win32 or fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
add_i386=false
if $need_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=true
fi
[ ${#missing[@]} -eq 0 ] && ! $add_i386 && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if $add_i386; then
    echo "Adding the i386 architecture (for wine32)"
    dpkg --add-architecture i386
  fi
  echo "Installing: ${missing[*]-}"
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:"
  $add_i386 && echo "  sudo dpkg --add-architecture i386"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]-}"
  exit 1
fi
