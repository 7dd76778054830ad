#!/usr/bin/env bash
# Every include between the folders of src/ runs down the floors, top first.
# Folders on one floor may include each other one way only. Reads the
# #include lines as text; --pairs also prints the includes per pair of folders.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
floors='shell | web | autotest manualtest calibration records certificate | measurement | results | hardware | state | screen | sim | wiring | platform'
find src -name '*.cpp' -o -name '*.h' | sort | perl -e '
  my ($floors, $pairs) = (shift, shift);
  chomp(@ARGV = <STDIN>);
  my ($n, %floor, %count, @bad) = (0);
  my @f = split /\|/, $floors;
  for my $i (0 .. $#f) { $floor{$_} = @f - $i for split " ", $f[$i]; }
  while (<>) {
    next unless m{^\s*#\s*include\s*"([^/"]+)/};
    my $to = $1; my $from = $ARGV =~ m{^src/([^/]+)/} ? $1 : "";
    next if $from eq $to || !$from;
    $n++; $count{"$from -> $to"}++;
    for ($from, $to) { push @bad, "$ARGV: folder $_ is on no floor\n" unless $floor{$_}; }
    push @bad, "$ARGV:$.: $from/ includes $to/, a higher floor: $_"
      if $floor{$from} && $floor{$to} && $floor{$to} > $floor{$from};
  } continue { close ARGV if eof; }
  for (sort keys %count) {
    my ($a, $b) = split / -> /; push @bad, "folders $a and $b include each other\n" if $a lt $b && $count{"$b -> $a"};
  }
  print map { sprintf "%4d  %s\n", $count{$_}, $_ } sort keys %count if $pairs;
  print "floors: $n includes between folders, ", scalar(@bad), " against the floors\n", @bad;
  exit(@bad ? 1 : 0);
' "$floors" "$([ "${2:-}" = --pairs ] && echo 1)"
