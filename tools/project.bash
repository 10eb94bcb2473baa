# Sourced by the tools: the facts about the project that more than one of
# them needs, each read here alone.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# How a tool takes its arguments: `usage_of "tools/NAME ARGUMENTS (what it
# does)" LEAST MOST "$@"` prints the usage line and ends the tool for --help
# (status 0), and for fewer than LEAST or more than MOST arguments (on
# standard error, status 2); else it returns and the tool goes on.
usage_of() {
  local usage="usage: $1" least=$2 most=$3
  shift 3
  if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    echo "$usage"
    exit 0
  fi
  if [ $# -lt "$least" ] || [ $# -gt "$most" ]; then
    echo "$usage" >&2
    exit 2
  fi
}

# The project's one version, which names every artefact.
project_version() {
  sed -n 's/^project(quiz VERSION \([0-9.]*\).*/\1/p' "$project_root/CMakeLists.txt"
}

# The release's date, in seconds since 1970: that of debian/changelog's
# newest entry, which a plain rebuild of the Debian source package takes too.
release_date() {
  dpkg-parsechangelog -l "$project_root/debian/changelog" -STimestamp
}

# The project's public home, empty while it has none.
project_home() {
  tr -d '[:space:]' <"$project_root/cmake/home"
}

# The prefix that wine runs in for the project (tools/wine).
# shellcheck disable=SC2034
wine_prefix=$project_root/build/wine

# The platforms, one row each, from cmake/platforms: `platforms` lists their
# names, `platforms_of_kind KIND` those of one kind (linux, windows, web);
# `platform_field NAME FIELD` gives one field of a row (kind, triplet,
# runner, debian, notices), "-" where the row has none.
platform_rows() {
  sed -e '/^#/d' -e '/^$/d' "$project_root/cmake/platforms"
}
platforms() {
  platform_rows | cut -d' ' -f1
}
platforms_of_kind() {
  local name kind rest
  while read -r name kind rest; do
    [ "$kind" != "$1" ] || echo "$name"
  done < <(platform_rows)
}
platform_field() {
  local name kind triplet runner debian notices
  while read -r name kind triplet runner debian notices; do
    [ "$name" = "$1" ] || continue
    case $2 in
      kind) echo "$kind" ;;
      triplet) echo "$triplet" ;;
      runner) echo "$runner" ;;
      debian) echo "$debian" ;;
      notices) echo "$notices" ;;
      *)
        echo "no field $2 in cmake/platforms" >&2
        return 1
        ;;
    esac
    return
  done < <(platform_rows)
  echo "no platform $1 in cmake/platforms; the platforms are: $(platforms | paste -s -d " ")" >&2
  return 1
}
# The words that start a platform's programs here (its runner, a project
# tool's by its full path), none for the machine's own.
runner_words() {
  local runner
  runner=$(platform_field "$1" runner)
  [ "$runner" = - ] && return
  runner=${runner//,/ }
  case $runner in
    */*) echo "$project_root/$runner" ;;
    *) echo "$runner" ;;
  esac
}
# The platforms whose programs run under a runner: every cross-built one.
cross_platforms() {
  local name
  for name in $(platforms); do
    [ "$(platform_field "$name" runner)" = - ] || echo "$name"
  done
}
# The platforms that have a Debian package, and its architecture.
debian_architectures() {
  local name
  for name in $(platforms); do
    [ "$(platform_field "$name" debian)" = - ] || platform_field "$name" debian
  done
}

# What each kind of platform is, from a platform's name. Where its program
# lies in its build folder, and in its release archive: quiz.exe at the top
# of a Windows one, bin/quiz in a Linux one. The web page's archive carries
# the module in quiz-module.js, which tools/unpack-release writes out as
# quiz.wasm.
program_file() {
  case $(platform_field "$1" kind) in
    windows) echo quiz.exe ;;
    web) echo quiz.wasm ;;
    linux) echo quiz ;;
  esac
}
installed_program() {
  case $(platform_field "$1" kind) in
    windows) echo quiz.exe ;;
    web) echo quiz.wasm ;;
    linux) echo bin/quiz ;;
  esac
}
# A platform's programs beside its main one, named alike in its build folder
# and its unpacked archive: the web page's Asyncify build of its module
# (quiz-module-asyncify.js), which a browser without Promise Integration runs.
further_programs() {
  case $(platform_field "$1" kind) in
    web) echo quiz-asyncify.wasm ;;
  esac
}
# The test preset that runs the tests of a platform's program: the native
# one's, an emulated Linux one's, a Windows one's under wine, a module's
# under Node.js.
runs_preset() {
  case $(platform_field "$1" kind) in
    linux) if [ "$(platform_field "$1" runner)" = - ]; then echo runs; else echo qemu-runs; fi ;;
    windows) echo wine-runs ;;
    web) echo web-runs ;;
  esac
}
