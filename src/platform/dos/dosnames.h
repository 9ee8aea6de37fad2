// DOS names of host names: the 8.3 rules, the VFAT-style aliases, and the
// DOS matching of names against "*" and "?" patterns. Pure functions, no file
// system access.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Shift-JIS text with the ASCII letters a-z turned to upper case; the second
// byte of a two-byte character is left as it is.
std::string UpperDosName(std::string_view sjis);

// True for a valid upper-case 8.3 name in Shift-JIS: a base of 1 to 8 bytes,
// optionally "." and an extension of 1 to 3 bytes, made of characters
// allowed in DOS names (no blank, none of "*+,./:;<=>?[\]|, no control byte,
// no lower-case letter, no two-byte character cut or without a CP932 form).
bool IsValidDosName(std::string_view sjis);

// A host name (UTF-8) as Shift-JIS, when every character has a CP932 form
// that turns back into the same character; false otherwise.
bool SjisOfHostName(std::string_view hostName, std::string& sjis);

// A Shift-JIS name as UTF-8, when every byte forms a CP932 character (the
// PC-98 rows 85h-86h, which have no Unicode form, do not); false otherwise.
bool HostNameOfSjis(std::string_view sjis, std::string& hostName);

// True when a Shift-JIS name may be given to a new host entry: not empty,
// not "." or "..", it converts to UTF-8, and it holds no control byte and
// none of the characters that no DOS or Windows name may hold ("*/:<>?\|).
bool IsCreatableName(std::string_view sjis);

// The DOS names of the entries of one directory (without "." and ".."), in
// the order of hostNames. A host name that is a valid 8.3 name after ASCII
// upper-casing (and UTF-8 to Shift-JIS) keeps that name; the others get an
// alias: the first valid characters of the base (what stands before the last
// dot, leading dots dropped), upper-cased and cut so that "~N" fits in 8
// bytes, then "~N" and "." with the first three valid bytes of the last
// extension (none when there is no extension). A base without a valid
// character becomes "_". Valid names claim their names first, in byte order
// of the host names; the aliases then take the lowest free N, also in byte
// order. No two names compare equal. The result depends only on the set of
// host names, not on their order in hostNames. (An entry gets an empty name
// only when ten million aliases of one prefix are already taken.)
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);
// The same, where the names of an earlier assignment (host name to DOS name)
// are kept for the host names that are still there and claim first, so that
// an entry keeps its DOS name while other entries come and go.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const std::unordered_map<std::string, std::string>& kept);

// The 11-byte form of a name or of a search pattern as MS-DOS compares them:
// the base padded with blanks to 8 bytes, the extension to 3. In a pattern,
// "*" fills the rest of its field with "?". "." and ".." keep their dots in
// the base.
std::array<char, 11> FcbNameOf(std::string_view name, bool pattern);
// Pattern matching on upper-case DOS names: "?" takes any byte (or a blank
// of the padding); letters of the pattern count in any case.
bool MatchDosPattern(std::string_view pattern, std::string_view dosName);
bool HasWildcards(std::string_view sjis);
