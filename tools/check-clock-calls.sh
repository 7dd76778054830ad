#!/usr/bin/env bash
# Only the real clock backend may read the time or sleep. Everything else waits
# through the platform clock, so that tests can run on virtual time.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
pattern='std::chrono::[a-z_]*clock::now|_clock::now|sleep_for|sleep_until|\busleep\s*\(|\bnanosleep\s*\(|[^_a-zA-Z.]time\s*\(|\bgettimeofday\s*\(|\bclock_gettime\s*\(|[^_a-zA-Z]sleep\s*\('
hits=$(grep -rnE "$pattern" src tests --include='*.cpp' --include='*.h' \
  | grep -v '^src/platform/linux/real_clock\.' || true)
if [ -n "$hits" ]; then
  echo "Direct clock or sleep calls outside the real clock backend:"
  echo "$hits"
  exit 1
fi
echo "clock calls: clean"
