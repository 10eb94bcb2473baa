# Sourced by the tools that run for minutes: `step COMMAND...` runs one step,
# saying on standard error what it starts and, once it has ended, how long it
# took; what the command prints on standard output stays its own.
step() {
  local start=$SECONDS
  echo "==> $*" >&2
  "$@"
  echo "==> $* took $((SECONDS - start)) s" >&2
}
