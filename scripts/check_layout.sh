#!/usr/bin/env bash
# Fails when an include crosses the kernel's layers the wrong way (docs/architecture.md, "The kernel's
# layout"): a source or the data layer that includes the session, the operations or the module; the
# data layer, the command line or the runtime that includes a source; a file outside ops/ that includes
# the operations' header.
set -euo pipefail
cd "$(dirname "$0")/../host/kernel"
status=0
fail() {
  echo "layout: $1" >&2
  status=1
}
includes() { # folder pattern: the matching include lines of the folder's files
  grep -rnE "#include [\"<]($2)" --include='*.cpp' --include='*.hpp' --include='*.h' "$1" || true
}
hits=$(includes sources 'hostkernel/session\.hpp|hostkernel/ops\.h|session/|ops/|korva/')
[ -z "$hits" ] || fail "a source includes the session, the operations or the module:
$hits"
hits=$(includes data 'hostkernel/session\.hpp|session/|ops/|sources/|korva/')
[ -z "$hits" ] || fail "the data layer includes the session, the operations, a source or the module:
$hits"
for folder in command runtime numerics text; do
  hits=$(includes "$folder" 'sources/|session/|ops/')
  [ -z "$hits" ] || fail "$folder/ includes a source, the session or the operations:
$hits"
done
hits=$(grep -rnE '#include [\"<]hostkernel/ops\.h' --include='*.cpp' --include='*.hpp' . | sed 's#^\./##' |
  grep -v '^ops/' || true)
[ -z "$hits" ] || fail "hostkernel/ops.h included outside ops/:
$hits"
[ "$status" = 0 ] && echo "layout: ok"
exit "$status"
