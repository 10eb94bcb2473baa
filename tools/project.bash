# Sourced by the tools: the facts about the project that more than one of
# them needs, each read here alone.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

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
wine_prefix=$project_root/build/wine

# The platforms, one row each, from cmake/platforms: `platforms` lists their
# names; `platform_field NAME FIELD` gives one field of a row (triplet,
# runner, debian, notices), "-" where the row has none.
platforms() {
  sed -e '/^#/d' -e '/^$/d' "$project_root/cmake/platforms" | cut -d' ' -f1
}
platform_field() {
  local name triplet runner debian notices
  while read -r name triplet runner debian notices; do
    [ "$name" = "$1" ] || continue
    case $2 in
      triplet) echo "$triplet" ;;
      runner) echo "$runner" ;;
      debian) echo "$debian" ;;
      notices) echo "$notices" ;;
    esac
    return
  done < <(sed -e '/^#/d' -e '/^$/d' "$project_root/cmake/platforms")
  echo "no platform $1 in cmake/platforms" >&2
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
# Where a platform's program lies in its build folder, and in its release
# archive: quiz.exe at the top of the Windows one, bin/quiz in a Linux one.
# The web page's archive carries the module in quiz-module.js, which
# tools/unpack-release writes out as quiz.wasm.
program_file() {
  case $1 in
    windows-*) echo quiz.exe ;;
    web) echo quiz.wasm ;;
    *) echo quiz ;;
  esac
}
installed_program() {
  case $1 in
    windows-*) echo quiz.exe ;;
    web) echo quiz.wasm ;;
    *) echo bin/quiz ;;
  esac
}
# A platform's programs beside its main one, named alike in its build folder
# and its unpacked archive: the web page's Asyncify build of its module
# (quiz-module-asyncify.js), which a browser without Promise Integration runs.
further_programs() {
  case $1 in
    web) echo quiz-asyncify.wasm ;;
  esac
}
