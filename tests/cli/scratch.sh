# Sourced by the command-line tests: strict mode, the tool from $1, a scratch folder to work in.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
