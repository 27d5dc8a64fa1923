#!/usr/bin/env bash
# The downstream checks: Talvane used the way another project uses it.
# Installs the Release build into a temporary prefix, then
#   - runs the installed host program on the installed bell;
#   - builds the C host example (examples/c_host) out of the tree against the
#     prefix, once with find_package(Talvane) and once with pkg-config, and
#     runs both: they force RING_REQUEST, trace BELL_OUT and stop;
#   - builds examples/own_program against the prefix and runs it under the
#     installed host with its variables traced: twice, the second run starting
#     from the retained counter that the first one saved, and once with the
#     pump forced on, which must log the alarm;
#   - builds the same program with the installed `talvane build` and runs
#     it, and runs it from its source with `talvane run tank.st` (built once,
#     then taken from the cache);
#   - builds it as a Windows DLL, both with `talvane build --target win32`
#     and with talvane_add_application() in a cross build that finds the
#     Windows package through CMAKE_PREFIX_PATH, and runs each with
#     talvane.exe under Wine, with only the DLL and its names file beside it;
#   - installs the Python module (python/) with pip into a virtual
#     environment and runs its tests against the installed library;
#   - runs pytest with the module's plugin on out-of-tree tests (the crossing
#     example's ST program and the tank), from Debian's python3 with the
#     module cmake --install put in the prefix, and from the venv;
#   - builds the Debian package (cpack -G DEB) and checks its file list.
# Exits non-zero at the first failure.
#   scripts/check_install.sh          (builds build/release first)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TALVANE_JOBS:-$(nproc)}

scripts/build.sh release >/dev/null

work=$(mktemp -d /tmp/talvane-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "--- $*"; }

step "install into $prefix"
cmake --install build/release --prefix "$prefix" >/dev/null
for f in bin/talvane lib/libtalvane.so lib/talvane.variables.csv include/talvane/host.h \
         lib/cmake/Talvane/TalvaneConfig.cmake lib/cmake/Talvane/TalvaneConfigVersion.cmake \
         lib/pkgconfig/talvane.pc bin/talvane-stc lib/talvane/native/build.conf lib/talvane/native/libtalvane_runtime.a \
         lib/cmake/Talvane/i686-w64-mingw32.cmake include/talvane/sdk.h; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
# The version is written once, in the top CMakeLists.txt; the program and
# the Python module say the same one.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ "$("$prefix/bin/talvane" --version)" = "talvane $version" ] ||
  { echo "the installed talvane --version does not say $version"; exit 1; }
PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c \
  'import sys, talvane; assert talvane.__version__ == sys.argv[1], talvane.__version__' "$version" ||
  { echo "the installed Python module's version is not $version"; exit 1; }

step "the installed SDK header compiles on its own, warning-free"
printf '#include "talvane/sdk.h"\nint main() { return talvane::st::add<IEC_INT>(1, 2) == 3 ? 0 : 1; }\n' >"$work/sdk.cpp"
g++ -std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Werror -I"$prefix/include" -c "$work/sdk.cpp" -o "$work/sdk.o"

step "the installed host program rings the installed bell"
"$prefix/bin/talvane" run --force RING_REQUEST=TRUE --trace BELL_OUT --seconds 2 >"$work/host.out"
grep -q "BELL_OUT=TRUE" "$work/host.out" || { cat "$work/host.out"; echo "BELL_OUT never rose"; exit 1; }

step "C host with find_package(Talvane)"
cmake -S examples/c_host -B "$work/c_host" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/c_host" -j "$jobs" >/dev/null
"$work/c_host/ring_bell" 3 | tail -n 2

step "C host with pkg-config"
cp -r examples/c_host "$work/c_host_pc"
rm -f "$work/c_host_pc/CMakeLists.txt"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/c_host_pc" CFLAGS="-O2 -Wall -Wextra -Werror" >/dev/null
"$work/c_host_pc/ring_bell" 3 | tail -n 2

step "own program with talvane_add_application()"
cmake -S examples/own_program -B "$work/own_program" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/own_program" -j "$jobs" >/dev/null
tank=$work/own_program/libtank.so
head -n 3 "$work/own_program/tank.variables.csv"
# The retained counter carries the retain mark, and the installed host finds
# the mark in agreement with the flags the library's init sets.
grep -q '\.PUMP_STARTS,DINT,4,4,1,$' "$work/own_program/tank.variables.csv" ||
  { cat "$work/own_program/tank.variables.csv"; echo "PUMP_STARTS is not marked retained"; exit 1; }
"$prefix/bin/talvane" vars --library "$tank" PUMP_STARTS >"$work/vars.out" 2>"$work/vars.err"
grep -q "R  *RES0.INSTANCE0.PUMP_STARTS$" "$work/vars.out" && [ ! -s "$work/vars.err" ] ||
  { cat "$work/vars.out" "$work/vars.err"; echo "talvane vars does not show PUMP_STARTS retained"; exit 1; }
mkdir -p "$work/run" && cd "$work/run"
trace=(--trace FILL --trace PUMP --trace ALARM --trace PUMP_STARTS)
"$prefix/bin/talvane" run --library "$tank" "${trace[@]}" --seconds 3 >"$work/tank1.out"
"$prefix/bin/talvane" run --library "$tank" "${trace[@]}" --seconds 1 >"$work/tank2.out"
"$prefix/bin/talvane" run --library "$tank" --force PUMP=TRUE "${trace[@]}" --seconds 2 >"$work/tank3.out"
cd "$root"
starts_saved=$(grep -o 'PUMP_STARTS=[0-9]*' "$work/tank1.out" | tail -n 1 | cut -d= -f2)
starts_restored=$(grep -o 'PUMP_STARTS=[0-9]*' "$work/tank2.out" | head -n 1 | cut -d= -f2)
echo "pump starts: ${starts_saved:-none} saved by the first run, ${starts_restored:-none} restored by the second"
if [ -z "$starts_saved" ] || [ "$starts_saved" -lt 1 ] || [ "$starts_restored" != "$starts_saved" ]; then
  cat "$work/tank1.out" "$work/tank2.out"; echo "the retained counter did not carry over"; exit 1
fi
grep -q "WARNING .*tank level high" "$work/tank3.out" || { cat "$work/tank3.out"; echo "no alarm logged"; exit 1; }
grep -q "ALARM=TRUE" "$work/tank3.out" || { cat "$work/tank3.out"; echo "ALARM never rose"; exit 1; }

step "talvane build and talvane run FILE.st from the install"
mkdir -p "$work/st" && cp examples/own_program/tank.st "$work/st/"
cd "$work/st"
"$prefix/bin/talvane" build -o out tank.st
[ -f out/libplant.so ] && [ -f out/plant.variables.csv ] || { ls -la out; echo "talvane build wrote no libplant.so"; exit 1; }
"$prefix/bin/talvane" run --library out/libplant.so --trace FILL --trace PUMP --seconds 1 >"$work/st1.out"
grep -q "PUMP=TRUE" "$work/st1.out" || { cat "$work/st1.out"; echo "the pump of the built tank never ran"; exit 1; }
export TALVANE_CACHE="$work/cache"
"$prefix/bin/talvane" run tank.st --trace PUMP --seconds 1 >"$work/st2.out" 2>&1
"$prefix/bin/talvane" run tank.st --trace PUMP --seconds 1 >"$work/st3.out" 2>&1
unset TALVANE_CACHE
grep -q "talvane: built" "$work/st2.out" && grep -q "PUMP=TRUE" "$work/st2.out" ||
  { cat "$work/st2.out"; echo "talvane run tank.st did not build and run"; exit 1; }
grep -q "built already" "$work/st3.out" || { cat "$work/st3.out"; echo "the second run did not take the cache"; exit 1; }
cd "$root"

# The Windows package: the cross build installed into a prefix of its own,
# which the native tools and the cross build of one's own program use.
step "own program as a Windows DLL, run with talvane.exe under Wine"
# What the Windows package installs, not its test suite (the win32 flavour's).
scripts/build.sh win32 talvane_bell talvane_host talvane_runtime_archive >/dev/null
cmake --install build/win32 --prefix "$work/win32" >/dev/null
export WINEDEBUG=-all WINEPREFIX="$root/build/win32/wine"
# One wineserver for the runs below, started away from the pipes of this
# script and stopped at the end (it serves this prefix only).
wineserver -p </dev/null >/dev/null 2>&1
trap 'WINEPREFIX="$root/build/win32/wine" wineserver -k </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# run_windows DLL DIR: DIR holds talvane.exe, the DLL and its names file, nothing else.
run_windows() {
  local dll=$1 dir=$2 out=$2.out
  if i686-w64-mingw32-objdump -p "$dir/$dll" | grep -i "DLL Name" | grep -Eiv "kernel32|msvcrt|winmm|user32|advapi32|ws2_32|api-ms-win"; then
    echo "$dll needs a DLL beside it"; exit 1
  fi
  ls "$dir"
  (cd "$dir" && wine talvane.exe run --library "$dll" --trace PUMP --trace FILL --seconds 2 >"$out" 2>&1) ||
    { cat "$out"; echo "talvane.exe failed on $dll"; exit 1; }
  grep -q "PUMP=TRUE" "$out" || { cat "$out"; echo "the pump of $dll never ran"; exit 1; }
}
mkdir -p "$work/st-win32"
(cd "$work/st" && "$prefix/bin/talvane" build --target win32 --sdk "$work/win32/lib/talvane/win32" \
     -o "$work/st-win32/out" tank.st)
mkdir -p "$work/win-a"
cp "$work/win32/bin/talvane.exe" "$work/st-win32/out/plant.dll" "$work/st-win32/out/plant.variables.csv" "$work/win-a/"
run_windows plant.dll "$work/win-a"
cmake -S examples/own_program -B "$work/own_win32" -DCMAKE_TOOLCHAIN_FILE="$work/win32/lib/cmake/Talvane/i686-w64-mingw32.cmake" \
      -DCMAKE_PREFIX_PATH="$work/win32" -DTALVANE_COMPILER="$prefix/bin/talvane-stc" >/dev/null
cmake --build "$work/own_win32" -j "$jobs" >/dev/null
mkdir -p "$work/win-b"
cp "$work/win32/bin/talvane.exe" "$work/own_win32/tank.dll" "$work/own_win32/tank.variables.csv" "$work/win-b/"
run_windows tank.dll "$work/win-b"

if [ -d python/tests ]; then
  # The module installed with pip into a virtual environment, offline: no
  # index, no build isolation, Debian's setuptools through the system site
  # packages (which also give pytest). Its tests then run from a copy of the
  # tests alone, so that the installed module is the one imported, against
  # the installed library (the test applications and the conformance
  # library are test-only and come from the build tree, the fuzzers' corpora
  # from the source tree).
  step "Python module: pip install into a venv, tests against the installed library"
  system_python=${TALVANE_PYTHON:-/usr/bin/python3}
  "$system_python" -m venv --system-site-packages "$work/venv"
  # The copy keeps the module below the top CMakeLists.txt, which gives the version.
  mkdir -p "$work/python-src"
  cp -r python CMakeLists.txt "$work/python-src/"
  "$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index --no-deps \
      --disable-pip-version-check "$work/python-src/python" >/dev/null
  mkdir -p "$work/python-tests"
  cp -r python/tests python/examples "$work/python-tests/"
  cd "$work/python-tests"
  "$work/venv/bin/python" -c 'import sys, talvane; assert talvane.__file__.startswith(sys.argv[1]), talvane.__file__
assert talvane.__version__ == sys.argv[2], talvane.__version__' "$work/venv" "$version"
  TALVANE_LIBRARY="$prefix/lib/libtalvane.so" \
  TALVANE_PYAPP_LIBRARY="$root/build/release/tests/python_app/libtalvane_pyapp.so" PYTHONDONTWRITEBYTECODE=1 \
  TALVANE_SHAPES_LIBRARY="$root/build/release/tests/python_module/libtalvane_shapes.so" \
  TALVANE_CONFORM_LIBRARY="$root/build/release/tests/python_module/libtalvane_conform.so" \
  TALVANE_FUZZ_CORPUS="$root/fuzz/corpus" \
      "$work/venv/bin/python" -m pytest -q -p no:cacheprovider tests examples
  cd "$root"
fi

# The plugin from outside the tree, with the module as cmake --install put
# it: Debian's own python3 finds it through PYTHONPATH (the prefix is not
# /usr), and pytest loads the plugin through the installed entry point. The
# tests: the crossing example (an ST program, built by the installed
# talvane; skipped when that has no ST compiler) and a tank test on the
# library built above, whose retain file must stay in the test's folder.
step "pytest plugin: Debian's python3 with the installed module, an out-of-tree program"
mkdir -p "$work/plugin"
cp examples/crossing/crossing.st examples/crossing/test_crossing.py "$work/plugin/"
cat >"$work/plugin/test_tank.py" <<'PY'
import os


def test_the_pump_starts_and_the_counter_is_retained_here(plc, tmp_path):
    p = plc(library=os.environ["TANK_LIBRARY"])
    p.becomes("PUMP", True, within=2)
    assert p["PUMP_STARTS"] == 1
    assert (tmp_path / "retain_buffer_file").exists()
PY
plugin_run() {
  (cd "$work/plugin" && TALVANE_PROGRAM="$prefix/bin/talvane" TANK_LIBRARY="$tank" PYTHONDONTWRITEBYTECODE=1 \
     "$@" -m pytest -q -rs -p no:cacheprovider . >"$work/plugin.out" 2>&1) ||
    { cat "$work/plugin.out"; echo "the plugin's tests failed"; exit 1; }
  grep -E "passed|skipped" "$work/plugin.out" | tail -n 3
  grep -q "[1-9][0-9]* passed" "$work/plugin.out" || { cat "$work/plugin.out"; echo "no plugin test ran"; exit 1; }
  # An installed talvane with the ST compiler builds the crossing: no skip then.
  if "$prefix/bin/talvane" build --help >/dev/null 2>&1 && grep -q "skipped" "$work/plugin.out"; then
    cat "$work/plugin.out"; echo "the installed talvane has build, yet a plugin test was skipped"; exit 1
  fi
}
PYTHONPATH="$prefix/lib/python3/dist-packages" plugin_run /usr/bin/python3
[ -f "$prefix/lib/python3/dist-packages/talvane-"*.dist-info/entry_points.txt ] ||
  { echo "the install lacks the module's entry point"; exit 1; }
if [ -d "$work/venv" ]; then
  step "pytest plugin: the module pip installed into the venv, the same tests"
  plugin_run "$work/venv/bin/python"
fi

step "Debian package"
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls -t build/release/talvane_*.deb | head -n 1)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$work/deb.list"
cat "$work/deb.list"
for f in /usr/bin/talvane /usr/lib/libtalvane.so /usr/lib/talvane.variables.csv /usr/include/talvane/host.h \
         /usr/include/talvane/sdk.h /usr/lib/cmake/Talvane/TalvaneConfig.cmake /usr/lib/pkgconfig/talvane.pc /usr/bin/talvane-stc \
         /usr/lib/talvane/native/build.conf /usr/lib/talvane/native/libtalvane_runtime.a \
         /usr/lib/python3/dist-packages/talvane/pytest_plugin.py \
         "/usr/lib/python3/dist-packages/talvane-$version.dist-info/entry_points.txt"; do
  grep -qx "$f" "$work/deb.list" || { echo "missing from the package: $f"; exit 1; }
done
echo "downstream checks passed"
