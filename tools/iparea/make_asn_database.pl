#!/usr/bin/perl
# Turns an ip-location-db AS number list (CSV: first address, last address, AS number, organisation)
# into the database the operator tool reads. Needs the Debian package libmaxmind-db-writer-perl.
#   perl make_asn_database.pl 4|6 LIST.csv OUT.mmdb ["description"]
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my ($ip_version, $list, $out, $description) = @ARGV;
die "usage: $0 4|6 LIST.csv OUT.mmdb [description]\n" unless defined $out && $ip_version =~ /^[46]$/;

my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version               => $ip_version,
  record_size              => 28,
  database_type            => 'ip-location-db-asn',
  languages                => ['en'],
  description              => { en => $description // 'AS numbers and operators' },
  map_key_type_callback    => sub { $_[0] eq 'autonomous_system_number' ? 'uint32' : 'utf8_string' },
  # The list decides; reserved ranges in it (there are none in the real one) are the tools' to refuse.
  remove_reserved_networks => 0,
  alias_ipv6_to_ipv4       => 0,
);

open my $in, '<:encoding(UTF-8)', $list or die "$list: $!\n";
my $rows = 0;
while (my $line = <$in>) {
  $line =~ s/\r?\n\z//;
  next if $line eq '';
  # Only the organisation may hold commas; it is then quoted, with quotes inside doubled.
  my ($first, $last, $number, $organisation) = $line =~ /^([^,]+),([^,]+),(\d+),(.*)\z/
    or die "$list line $.: not a row of first address, last address, AS number, organisation\n";
  if ($organisation =~ /^"(.*)"\z/) {
    ($organisation = $1) =~ s/""/"/g;
  }
  $tree->insert_range($first, $last,
    { autonomous_system_number => $number + 0, autonomous_system_organization => $organisation });
  ++$rows;
}
close $in;
die "$list: no rows\n" unless $rows;

open my $fh, '>:raw', $out or die "$out: $!\n";
$tree->write_tree($fh);
close $fh or die "$out: $!\n";
