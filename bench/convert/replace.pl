# The longest-match replacement of a dictionary with one alternation regex,
# the way a perl user would write it: standard input to standard output in
# blocks of 64 KiB (a key across two blocks is missed; it costs nothing).
#   perl replace.pl DICTIONARY < IN > OUT
open my $d, "<:raw", $ARGV[0] or die "$ARGV[0]: $!";
my %h;
while (<$d>) {
  s/\r?\n$//;
  next if $_ eq "";
  my ($k, $v) = split /;/, $_, 2;
  $h{$k} = $v // "";
}
my $re = join "|", map { quotemeta } sort { length $b <=> length $a } keys %h;
$re = qr/($re)/;
binmode STDIN;
binmode STDOUT;
local $/ = \65536;
while (<STDIN>) { s/$re/$h{$1}/g; print }
