#!/usr/bin/env bash
# Mutation run over the product's sources; see tools/mutate.py for what it
# does, and `tools/mutate.sh --help` for its options. A command to run by
# hand, not part of CI. Examples:
#   tools/mutate.sh --list host/addresses.h
#   tools/mutate.sh --suite wine --ops constant host/addresses.h
#   tools/mutate.sh --jobs 2 --sample 10 script/identity.h
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 tools/mutate.py "$@"
