# Sourced by the benchmarks' run scripts: the source and build directories, the Debian packages
# a benchmark needs, and the build of its targets.
#   bench_dirs BUILD_ARG        sets root (the source tree) and build (made if missing)
#   bench_need_sqlite           SQLite's development files (installs libsqlite3-dev)
#   bench_need_command CMD PKG  a program (installs its Debian package)
#   bench_build TARGET...       configures again (a build directory made before bench/ existed
#                               does not know its targets) and builds the targets

bench_dirs() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "${1:-$root/build}"
  build=$(cd "${1:-$root/build}" && pwd)
}

bench_install() {  # debian-package
  echo "$1 is missing; installing it (Debian package $1)"
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y "$1" >/dev/null 2>&1 ||
    { $sudo_cmd apt-get update >/dev/null && $sudo_cmd apt-get install -y "$1" >/dev/null; }
}

# SQLite's development files are needed only by the benchmarks, never by the normal build.
bench_need_sqlite() {
  if ! pkg-config --exists sqlite3 2>/dev/null && ! [ -f /usr/include/sqlite3.h ]; then
    bench_install libsqlite3-dev
  fi
}

bench_need_command() {  # command debian-package
  command -v "$1" >/dev/null 2>&1 || bench_install "$2"
}

# The targets that need SQLite exist only when the configuration found it.
bench_build() {
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

bench_sqlite_version() { pkg-config --modversion sqlite3 2>/dev/null || echo '?'; }
