#!/usr/bin/env bash
# Only the real clock backend may read the time or sleep. Everything else waits
# through the platform clock, so that tests can run on virtual time.
# Comments and string literals are not code and are left out of the check.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
hits=$(find src tests -name '*.cpp' -o -name '*.h' | grep -v '^src/platform/linux/real_clock\.' | sort | xargs perl -ne '
  my $code = $_; $code =~ s{"(?:[^"\\]|\\.)*"}{""}g; $code =~ s{//.*$}{};
  if ($code =~ /std::chrono::\w*clock::now|_clock::now|sleep_for|sleep_until|\busleep\s*\(|\bnanosleep\s*\(|(?<![\w.>])time\s*\(|\bgettimeofday\s*\(|\bclock_gettime\s*\(|(?<![\w.>])sleep\s*\(/) {
    print "$ARGV:$.: $_";
  }
  close ARGV if eof;')
if [ -n "$hits" ]; then
  echo "Direct clock or sleep calls outside the real clock backend:"
  echo "$hits"
  exit 1
fi
echo "clock calls: clean"
